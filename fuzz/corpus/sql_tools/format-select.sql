select u.id, u.name, count(o.id) as orders from users u left outer join orders o on o.user_id = u.id
where u.active = true and (u.country = 'TR' or u.country in ('DE', 'AT')) -- regions
group by u.id, u.name having count(o.id) > 2 order by orders desc limit 10 offset 20;
insert into t (a, b) values (1, 'x;y'), (2, $$it's$$) returning a
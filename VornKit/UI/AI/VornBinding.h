#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace vorn {

// The signal half of a binding; templates cannot declare signals themselves.
class VornBindingNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // For the owner of the value: it changed behind the binding's back.
    void notifyChanged() { emit changed(); }

signals:
    void changed();
};

// A value that lives with someone else (a settings record, say) seen through a getter and a setter: a view
// reads it, writes it whole, and hears of every change, its own writes included.
template <typename Value> class VornBinding : public VornBindingNotifier {
public:
    VornBinding(std::function<Value()> get, std::function<void(const Value &)> set, QObject *parent = nullptr)
        : VornBindingNotifier(parent), get_(std::move(get)), set_(std::move(set))
    {
    }

    Value get() const { return get_(); }
    void set(const Value &value)
    {
        set_(value);
        notifyChanged();
    }

private:
    std::function<Value()> get_;
    std::function<void(const Value &)> set_;
};

} // namespace vorn

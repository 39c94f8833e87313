/*
 * JavaScript fragments that read and operate a web page from inside it. The helper fragments
 * define functions, while each body uses upper-case constants declared ahead of it and ends by
 * returning JSON text, so it has to run inside a function. The snapshot leaves two values on
 * window: the map from refs to elements, which later click, fill and inspect scripts use to
 * resolve a target, and the last snapshot, against which a diff is made. A ref such as "@e3"
 * therefore works only after a snapshot in the same document; loading another page drops both
 * values.
 */
#include "VornKit/Agent/WebPageAgentScripts.h"

namespace vorn::webpage {

// Resolves a target as a ref, as "text=" or as a CSS selector; "@3" is first read as "@e3". A
// known ref whose element has left the document gives null and goes no further, so a stale ref
// does not select something else. For text, an exact match wins at once, otherwise the shortest
// text containing the needle, because outer containers include the text of their children: for
// "send", "Send message" beats "Send message now". An unknown ref is no valid selector, so
// querySelector throws and the result is null.
const std::string_view targetFunctions = R"JS(
  const normalizeRef = (target) => /^@[0-9]+$/.test(target) ? '@e' + target.slice(1) : target;
  const collapse = (text) => String(text == null ? '' : text).replace(/\s+/g, ' ').trim();
  const findEl = (target) => {
    if (!target) return null;
    const ref = normalizeRef(target);
    const refs = window.__vornRefMap;
    if (ref.startsWith('@') && refs instanceof Map && refs.has(ref)) {
      const el = refs.get(ref);
      return el && el.isConnected ? el : null;
    }
    if (ref.toLowerCase().startsWith('text=')) {
      const needle = ref.slice(5).trim().toLowerCase();
      let best = null;
      let bestLength = 0;
      const candidates = document.querySelectorAll(
        'a, button, [role="button"], [role="listitem"], [role="row"], span, div');
      for (const el of candidates) {
        const text = collapse(el.innerText || el.getAttribute('aria-label') || '').toLowerCase();
        if (!text) continue;
        if (text === needle) return el;
        if (text.includes(needle) && (best === null || text.length < bestLength)) {
          best = el;
          bestLength = text.length;
        }
      }
      return best;
    }
    try {
      return document.querySelector(ref);
    } catch (e) {
      return null;
    }
  };
)JS";

// Draws a short-lived frame around an element. A box at left 10 and width 100 gets a ring at left
// 7 and width 106. The position is taken once, so the element must be scrolled into view
// beforehand. The ring ignores pointer events and so does not cover the element for the user's
// mouse; its fixed id lets a new ring replace the old one. It is removed at 1650 ms, after the
// fade that starts at 1250 ms has had its 350 ms. Errors are swallowed so that decoration cannot
// stop the action itself.
const std::string_view highlightFunction = R"JS(
  const showHighlightRing = (el, badge) => {
    try {
      if (!el || !document.body) return;
      const box = el.getBoundingClientRect();
      if (box.width < 2 || box.height < 2) return;
      const old = document.getElementById('__vornAgentHighlightRing');
      if (old) old.remove();
      const ring = document.createElement('div');
      ring.id = '__vornAgentHighlightRing';
      Object.assign(ring.style, {
        position: 'fixed', left: Math.max(0, box.left - 3) + 'px', top: Math.max(0, box.top - 3) + 'px',
        width: (box.width + 6) + 'px', height: (box.height + 6) + 'px', border: '2px solid #38E8FF',
        borderRadius: '8px', boxShadow: '0 0 0 3px rgba(56,232,255,0.22), 0 4px 16px rgba(0,0,0,0.28)',
        pointerEvents: 'none', zIndex: '2147483647', transition: 'opacity 0.35s ease-out', boxSizing: 'border-box'
      });
      if (badge) {
        const pill = document.createElement('div');
        pill.textContent = 'AI · ' + String(badge).slice(0, 36);
        Object.assign(pill.style, {
          position: 'absolute', left: '0px', top: '-22px', background: '#071921', color: '#38E8FF',
          border: '1px solid rgba(56,232,255,0.65)', borderRadius: '999px', padding: '2px 8px',
          font: '600 10px -apple-system,BlinkMacSystemFont,sans-serif', whiteSpace: 'nowrap',
          boxShadow: '0 2px 8px rgba(0,0,0,0.35)'
        });
        ring.appendChild(pill);
      }
      document.body.appendChild(ring);
      setTimeout(() => { ring.style.opacity = '0'; }, 1250);
      setTimeout(() => { ring.remove(); }, 1650);
    } catch (e) {
    }
  };
)JS";

// Scrolling has to finish at once because callers measure right afterwards: the highlight ring
// reads the element's box, and the scroll body reads scrollTop for its progress. An animated
// scroll would give them positions from before or during the movement. The two-argument fallback
// works for scrollTo and scrollBy alike, as both take left and top.
const std::string_view scrollHelpers = R"JS(
  // Older engines know no 'instant' behaviour and throw; their default does not animate either.
  const revealInstantly = (el, options) => {
    try {
      el.scrollIntoView(Object.assign({ behavior: 'instant' }, options));
    } catch (e) {
      try {
        el.scrollIntoView(options);
      } catch (ignored) {
      }
    }
  };
  const scrollInstantly = (el, method, top) => {
    try {
      el[method]({ top: top, behavior: 'instant' });
    } catch (e) {
      el[method](0, top);
    }
  };
)JS";

// Lists visible elements across the document and its open shadow roots, scanning for no more roots
// once 40 are known. Refs number only accepted elements, and each run replaces the map, so older
// refs are renumbered. The previous snapshot must be read before the new one overwrites it;
// another URL forces a full answer. Diffs compare whole lines, ref included: putting a button
// "New" before "@e1 [button] "Save"" yields two added lines and one removed, since Save becomes
// @e2. Full text is cut at its end, added text at its start. Password values appear only as dots.
const std::string_view snapshotBody = R"JS(
  const SELECTORS = {
    forms: 'input, textarea, select, [role="textbox"], [contenteditable="true"], button[type="submit"]',
    buttons: 'button, [role="button"], input[type="submit"], input[type="button"]',
    links: 'a[href]'
  };
  const ALL = 'a[href], button, input, textarea, select, [role="button"], [role="textbox"], [role="listitem"], ' +
              '[role="row"], [contenteditable="true"], [tabindex="0"]';
  const query = Object.prototype.hasOwnProperty.call(SELECTORS, MODE) ? SELECTORS[MODE] : ALL;
  const clean = (text, limit) => {
    const s = String(text == null ? '' : text).replace(/\s+/g, ' ').trim();
    return s.length > limit ? s.slice(0, limit) + '…' : s;
  };
  const collectDeepRoots = () => {
    const roots = [document];
    const known = new Set(roots);
    for (let i = 0; i < roots.length && roots.length < 40; i++) {
      let all;
      try {
        all = roots[i].querySelectorAll('*');
      } catch (e) {
        continue;
      }
      for (const el of all) {
        if (el.shadowRoot && !known.has(el.shadowRoot)) {
          known.add(el.shadowRoot);
          roots.push(el.shadowRoot);
        }
      }
    }
    return roots;
  };
  const isVisible = (el) => {
    const box = el.getBoundingClientRect ? el.getBoundingClientRect() : null;
    if (!box) return false;
    const style = getComputedStyle(el);
    if (style.display === 'none' || style.visibility === 'hidden' || style.opacity === '0') return false;
    return box.width > 1 && box.height > 1;
  };
  const textLines = (root) => {
    let text = '';
    try {
      text = (root && root.innerText) || '';
    } catch (e) {
      text = '';
    }
    return String(text).split(/[\r\n]+/).map((line) => line.replace(/\s+/g, ' ').trim()).filter((line) => line);
  };

  const refs = new Map();
  window.__vornRefMap = refs;
  const elements = [];
  const looked = new Set();
  walk: for (const root of collectDeepRoots()) {
    let found;
    try {
      found = root.querySelectorAll(query);
    } catch (e) {
      continue;
    }
    for (const el of found) {
      if (elements.length >= MAX_NODES) break walk;
      if (looked.has(el)) continue;
      looked.add(el);
      if (!isVisible(el)) continue;
      const tag = el.tagName.toLowerCase();
      const type = (el.getAttribute('type') || '').toLowerCase();
      const role = el.getAttribute('role') || '';
      const editable = el.isContentEditable === true;
      const accessible = clean(el.getAttribute('aria-label') || el.getAttribute('title') || '', 80);
      const placeholder = clean(el.getAttribute('placeholder') || '', 60);
      const text = clean(el.innerText || el.textContent || '', 90);
      let value = '';
      if (tag === 'input' || tag === 'textarea' || tag === 'select') {
        value = type === 'password' ? (el.value ? '••••' : '') : clean(el.value || '', 60);
      }
      const label = accessible || text || placeholder || clean(el.getAttribute('data-testid') || '', 80);
      if (!label && tag !== 'input' && tag !== 'textarea' && !editable) continue;
      const ref = '@e' + (elements.length + 1);
      refs.set(ref, el);
      const kind = editable || role === 'textbox' ? 'textbox'
                 : role === 'button' ? 'button'
                 : tag === 'input' && type ? 'input:' + type
                 : tag;
      let line = ref + ' [' + kind + ']';
      if (label) line += ' "' + label + '"';
      if (value) line += ' val="' + value + '"';
      if (el.disabled === true || el.getAttribute('aria-disabled') === 'true') line += ' (disabled)';
      elements.push(line);
    }
  }

  const lines = textLines(document.querySelector('main, [role="main"], #main') || document.body);
  let text = lines.join('\n');
  if (text.length > MAX_TEXT) text = text.slice(0, MAX_TEXT) + '\n…[truncated]';
  const previous = window.__vornLastSnapshot;
  const url = location.href;
  const title = document.title;
  window.__vornLastSnapshot = { url: url, title: title, elements: elements, lines: lines };

  if (DIFF && previous && previous.url === url) {
    const before = new Set(previous.elements || []);
    const now = new Set(elements);
    const addedElements = elements.filter((line) => !before.has(line));
    let removedCount = 0;
    for (const line of before) if (!now.has(line)) removedCount++;
    const oldLines = new Set(previous.lines || []);
    let addedText = lines.filter((line) => !oldLines.has(line)).join('\n');
    if (addedText.length > MAX_TEXT) addedText = addedText.slice(addedText.length - MAX_TEXT);
    const unchanged = addedElements.length === 0 && removedCount === 0 && addedText.length === 0 &&
                      previous.title === title;
    return JSON.stringify({ ok: true, isDiff: true, unchanged: unchanged, title: title, url: url,
                            nodeCount: elements.length, addedElements: addedElements, removedCount: removedCount,
                            addedText: addedText });
  }
  return JSON.stringify({ ok: true, isDiff: false, title: title, url: url, nodeCount: elements.length,
                          elements: elements, text: text });
)JS";

// Keeps the end of the text when it is too long, where a full snapshot keeps the beginning: with
// MAX 500 and 1200 characters, the first 700 go. Of the listed containers the one that comes first
// in the document is used, whatever its place in the selector list, and the body serves when none
// exists. Blank lines are dropped before the length is measured, so they use up none of the limit.
const std::string_view extractTextBody = R"JS(
  const root = document.querySelector(
    '#main, main, [role="main"], .messages-layout, [data-testid="conversation-panel-messages"]') || document.body;
  let raw = '';
  try {
    raw = (root && root.innerText) || '';
  } catch (e) {
    raw = '';
  }
  let text = String(raw).split(/[\r\n]+/).map((line) => line.replace(/\s+/g, ' ').trim())
               .filter((line) => line).join('\n');
  if (text.length > MAX) text = text.slice(text.length - MAX);
  return JSON.stringify({ ok: true, title: document.title, url: location.href, text: text });
)JS";

// Only looks at the target: it does not scroll, focus or mark it. The label joins whichever of the
// four texts are present, so an aria-label "Send", a test id "send-btn" and the text "Send" give
// "Send send-btn Send". The test id appears as its bare value, without the attribute name. A
// target that cannot be resolved gives found false and an empty label instead of an error text.
const std::string_view inspectBody = R"JS(
  const el = findEl(TARGET);
  if (!el) return JSON.stringify({ ok: false, found: false, label: '' });
  const parts = [el.getAttribute('aria-label'), el.getAttribute('title'), el.getAttribute('data-testid'),
                 String(el.innerText || '').slice(0, 80)].filter((part) => part);
  return JSON.stringify({ ok: true, found: true, tag: el.tagName.toLowerCase(), label: parts.join(' ') });
)JS";

// The order matters. Scrolling comes first so that the ring is measured at the final position, and
// the element's name is read before the click, which may change or remove it. A failing focus is
// ignored, as the click can work without it. In the answer, ok means that the click was issued
// without an exception; it does not tell whether the page reacted.
const std::string_view clickBody = R"JS(
  const el = findEl(TARGET);
  if (!el) return JSON.stringify({ ok: false, error: 'Target not found: ' + TARGET });
  revealInstantly(el, { block: 'center', inline: 'center' });
  try {
    el.focus();
  } catch (e) {
  }
  const resolved = collapse(el.getAttribute('aria-label') || el.innerText || el.tagName.toLowerCase()).slice(0, 80);
  showHighlightRing(el, BADGE || resolved || 'Click');
  try {
    el.click();
  } catch (e) {
    return JSON.stringify({ ok: false, error: String(e && e.message ? e.message : e) });
  }
  return JSON.stringify({ ok: true, clicked: resolved });
)JS";

// When the target is not found, the fallback selectors are tried in their listed order, so the
// text may go into a different field from the one named. In editable content everything is
// selected first, so the insertion replaces the old text; if the command is refused, the text is
// set directly and the input event is sent by hand. For inputs the prototype's setter is called
// because frameworks such as React shadow value on the element and would otherwise miss the
// change. Other elements give an error, though they have already been focused and highlighted.
const std::string_view fillBody = R"JS(
  const FALLBACKS = ['footer [contenteditable="true"][role="textbox"]', '[data-testid="conversation-compose-box-input"]',
                     '#editable-message-text', '[role="textbox"][contenteditable="true"]', 'textarea',
                     'input[type="text"]', 'input[type="search"]'];
  const findComposer = (target) => {
    const el = findEl(target);
    if (el) return el;
    for (const selector of FALLBACKS) {
      const found = document.querySelector(selector);
      if (found) return found;
    }
    return null;
  };
  const el = findComposer(TARGET);
  if (!el) return JSON.stringify({ ok: false, error: 'Input element not found: ' + TARGET });
  revealInstantly(el, { block: 'center' });
  try {
    el.focus();
  } catch (e) {
  }
  showHighlightRing(el, BADGE || 'Draft');
  const tag = el.tagName.toLowerCase();
  if (el.isContentEditable) {
    try {
      const selection = window.getSelection();
      const range = document.createRange();
      range.selectNodeContents(el);
      selection.removeAllRanges();
      selection.addRange(range);
      if (!document.execCommand('insertText', false, VALUE)) {
        el.textContent = VALUE;
        el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: VALUE }));
      }
    } catch (e) {
      el.textContent = VALUE;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }
    return JSON.stringify({ ok: true, mode: 'contenteditable', length: VALUE.length });
  }
  if (tag === 'input' || tag === 'textarea') {
    const prototype = tag === 'input' ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
    const descriptor = Object.getOwnPropertyDescriptor(prototype, 'value');
    if (descriptor && descriptor.set) descriptor.set.call(el, VALUE);
    else el.value = VALUE;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return JSON.stringify({ ok: true, mode: tag, length: VALUE.length });
  }
  return JSON.stringify({ ok: false, error: 'Target is not an editable field (' + tag + ')' });
)JS";

// Keys go to whatever has the focus, so a click or fill normally has to come first; without a
// focused element the body receives them. Page handlers see the three events in their natural
// order, but browsers do not carry out typing for events made by a script: "a" inserts no letter
// by itself. The answer is ok even when a handler cancels an event, since the result of
// dispatchEvent is not read.
const std::string_view pressKeyBody = R"JS(
  const target = document.activeElement || document.body;
  for (const type of ['keydown', 'keypress', 'keyup']) {
    target.dispatchEvent(new KeyboardEvent(type, { key: KEY, code: KEY, bubbles: true, cancelable: true }));
  }
  return JSON.stringify({ ok: true, key: KEY });
)JS";

// Prefers a known message or main container and otherwise scrolls the page itself. PX arrives
// positive, and only "up" negates it. Progress is the share of the scrollable distance: scrollTop
// 300 with height 1600 and a visible 400 is 300 of 1200, so 25. When everything fits, that
// distance is 0, and the minimum of 1 avoids dividing by it, giving 0 percent.
const std::string_view scrollBody = R"JS(
  const scroller = document.querySelector(
    '[data-testid="conversation-panel-messages"], .MessageList, [role="main"], main') ||
    document.scrollingElement || document.documentElement;
  if (!scroller) return JSON.stringify({ ok: false, error: 'No scrollable container' });
  if (DIR === 'top') scrollInstantly(scroller, 'scrollTo', 0);
  else if (DIR === 'bottom') scrollInstantly(scroller, 'scrollTo', scroller.scrollHeight);
  else if (DIR === 'up') scrollInstantly(scroller, 'scrollBy', -PX);
  else scrollInstantly(scroller, 'scrollBy', PX);
  const progress = Math.round(scroller.scrollTop / Math.max(1, scroller.scrollHeight - scroller.clientHeight) * 100);
  return JSON.stringify({ ok: true, direction: DIR, progressPercent: progress });
)JS";

} // namespace vorn::webpage

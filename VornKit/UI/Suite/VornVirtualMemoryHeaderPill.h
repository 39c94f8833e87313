#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Suite/VornVirtualMemorySummary.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace vorn {

// A one-line capsule for a header: a status dot, a memory symbol and the virtual memory in a few
// words. Clicking it runs `onTap`, or else opens the memory program (running or installed).
class VornVirtualMemoryHeaderPill : public QAbstractButton {
    Q_OBJECT
public:
    VornVirtualMemoryHeaderPill(VornVirtualMemorySummary summary, VornLanguage language,
                                std::function<void()> onTap = {}, QWidget *parent = nullptr);

    const VornVirtualMemorySummary &summary() const { return summary_; }
    void setSummary(const VornVirtualMemorySummary &summary);
    VornLanguage language() const { return language_; }
    void setLanguage(VornLanguage language);
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

    // Critical pressure, else the memory program's own disks, else warning pressure, else calm.
    static QColor statusColor(const VornVirtualMemorySummary &summary);
    static QString title(const VornVirtualMemorySummary &summary, VornLanguage language);
    static QString symbolName(const VornVirtualMemorySummary &summary);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relabel();
    void activate();

    VornVirtualMemorySummary summary_;
    VornLanguage language_;
    std::function<void()> onTap_;
};

} // namespace vorn

/*
 * Holds one content widget in a padded layout and paints the glass surface behind it, replacing
 * and deleting the old content when new content is set.
 */
#include "VornKit/UI/Glass/VornGlassCard.h"

#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

VornGlassCard::VornGlassCard(qreal padding, qreal cornerRadius, QWidget *content, QWidget *parent)
    : QWidget(parent), padding_(padding), cornerRadius_(cornerRadius)
{
    auto *layout = new QVBoxLayout(this);
    // Layout margins are whole pixels, so a padding of 10.5 gives 11, while padding() still
    // returns 10.5.
    const int margin = static_cast<int>(std::lround(padding));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    // Needs the layout installed above, because setContent adds to it.
    setContent(content);
}

void VornGlassCard::setContent(QWidget *content)
{
    // Without this return, setting the current widget again would delete it and then add a
    // dangling pointer.
    if (content == content_) {
        return;
    }
    delete content_;
    content_ = content;
    if (content_ != nullptr) {
        layout()->addWidget(content_);
    }
}

void VornGlassCard::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    paintVornGlassShape(painter, rect(), cornerRadius_, VornGlassTokens::surface1(), VornGlassTokens::borderSubtle());
}

} // namespace vorn

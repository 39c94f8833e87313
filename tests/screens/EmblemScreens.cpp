// Every suite program's emblem at 96 pixels with its name, and the brand marks at the studio's
// three sizes beside the suite's own mark: the contact sheet the artwork is reviewed against.
#include "ScreenRegistry.h"

#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Emblems/VornEmblemRenderer.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace vorn;

// Draws one contact sheet: a grid with a cell for every identity that VornAppIdentity::allCases()
// yields, and under it a row of brand marks. emblemCell() and markCell() each return a cell
// without a parent, a picture above a caption(), and emblems() puts the cells into layouts on the
// ground, which then owns them. The registrar is a constant at namespace scope, so the screen is
// entered by static initialisation and no call in this code starts it.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(vornFont(VornTextStyle::caption));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VornGlassTokens::textSecondary());
    label->setPalette(palette);
    return label;
}

QWidget *emblemCell(VornAppIdentity identity)
{
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *picture = new QLabel;
    QImage image = VornEmblemRenderer::image(identity, 96, 1);
    // The pixmap keeps the image's ratio, so this has to come before the conversion; a ratio of 2
    // would make the label lay the picture out at half its pixel size.
    image.setDevicePixelRatio(1); // shown pixel for pixel
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    // The size goes along with the pointer, so the name needs no terminating zero.
    column->addWidget(caption(QString::fromLatin1(identity.caseName().data(),
                                                  static_cast<qsizetype>(identity.caseName().size()))));
    return cell;
}

QWidget *markCell(QWidget *mark, const QString &name)
{
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The stretch takes the spare height above the mark, so small and large marks stand on one
    // line over their captions.
    column->addStretch();
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(caption(name));
    return cell;
}

std::unique_ptr<QWidget> emblems()
{
    auto root = std::make_unique<VornGroundBackground>(VornProductPalette::deepIndigo);
    auto *page = new QVBoxLayout(root.get());
    page->setContentsMargins(24, 20, 24, 20);
    page->setSpacing(18);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const auto identity : VornAppIdentity::allCases()) {
        // Ten cells to a row: index 9 lands in row 0, column 9, and index 10 in row 1, column 0.
        grid->addWidget(emblemCell(identity), index / 10, index % 10);
        ++index;
    }
    page->addLayout(grid);

    auto *marks = new QHBoxLayout;
    marks->setSpacing(28);
    for (const double size : {22.0, 24.0, 56.0}) {
        marks->addWidget(markCell(new VornBrandMark(size), QStringLiteral("vornDB %1 pt").arg(size)));
    }
    marks->addWidget(markCell(new VornBrandMark(56, VornBrandMarkStyle::halvanSuite()), QStringLiteral("suite 56 pt")));
    marks->addStretch();
    page->addLayout(marks);
    page->addStretch();
    return root;
}

const screens::ScreenRegistrar registrar{{
    {"emblems", {1220, 1090}, emblems},
}};

} // namespace

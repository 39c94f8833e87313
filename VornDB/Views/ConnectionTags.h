#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/EnvironmentTag.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace vorndb {

// The environment badge ("LOCAL", "STAGE", "PROD") and the engine pill ("PG", ...) drawn by the tray
// popover and the safety sheet. Kept private to those two views until the studio's shared badge and pill
// exist; they then take these names' places.
namespace connectiontags {

QColor studioAccent();
QColor engineColor(DatabaseEngine engine);
// The colour an environment warns in: green, amber, red.
QColor environmentTone(EnvironmentTag environment);

QSizeF environmentBadgeSize(EnvironmentTag environment);
void paintEnvironmentBadge(QPainter &painter, QPointF topLeft, EnvironmentTag environment);
QSizeF enginePillSize(DatabaseEngine engine);
void paintEnginePill(QPainter &painter, QPointF topLeft, DatabaseEngine engine);

// The badge as a widget, for layouts.
class EnvironmentBadge : public QWidget {
public:
    explicit EnvironmentBadge(EnvironmentTag environment, QWidget *parent = nullptr);
    EnvironmentTag environment() const { return environment_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EnvironmentTag environment_;
};

} // namespace connectiontags
} // namespace vorndb

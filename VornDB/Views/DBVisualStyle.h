#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/EnvironmentTag.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <string_view>

namespace vorndb {

// The studio's own colours over the kit's glass tokens.
struct DBVisualStyle {
    DBVisualStyle() = delete;

    // The deep indigo palette's accent, made once.
    static const QColor &accent();
    static QColor color(DatabaseEngine engine);
    // A Redis value type's colour, matched on the lower-cased text; unknown types are secondary text.
    static QColor color(std::string_view redisType);
};

// A small monospaced label on a tinted shape, the base of the badge and the pill.
class DBTagLabel : public QWidget {
public:
    DBTagLabel(QString text, QColor tone, int horizontalPadding, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    const QColor &tone() const { return tone_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void paintShape(QPainter &painter, const QRectF &rect) const = 0;

    using Shape = void (*)(QPainter &painter, const QRectF &rect, const QColor &tone);
    static QSize sizeFor(const QString &text, int horizontalPadding);
    static void paintAt(QPainter &painter, QPointF topLeft, const QString &text, const QColor &tone,
                        int horizontalPadding, Shape shape);

private:
    QString text_;
    QColor tone_;
    int horizontalPadding_;
};

// LOCAL, STAGE or PROD in the environment's status colour, on a capsule; the same in every language.
class DBEnvironmentBadge : public DBTagLabel {
public:
    explicit DBEnvironmentBadge(EnvironmentTag environment, QWidget *parent = nullptr);
    EnvironmentTag environment() const { return environment_; }
    static QColor toneOf(EnvironmentTag environment);

    // For rows that paint themselves rather than hold widgets: the same badge at `topLeft`.
    static QSize sizeFor(EnvironmentTag environment);
    static void paint(QPainter &painter, QPointF topLeft, EnvironmentTag environment);

protected:
    void paintShape(QPainter &painter, const QRectF &rect) const override;

private:
    EnvironmentTag environment_;
};

// The engine's short tag in the engine colour, on a tinted rounded rectangle without a border.
class DBEnginePill : public DBTagLabel {
public:
    explicit DBEnginePill(DatabaseEngine engine, QWidget *parent = nullptr);
    DatabaseEngine engine() const { return engine_; }

    static QSize sizeFor(DatabaseEngine engine);
    // Every engine's pill is this tall.
    static int height();
    static void paint(QPainter &painter, QPointF topLeft, DatabaseEngine engine);

protected:
    void paintShape(QPainter &painter, const QRectF &rect) const override;

private:
    DatabaseEngine engine_;
};

} // namespace vorndb

#pragma once

#include "VornDBCore/Discovery/DiscoveredDatabaseCandidate.h"

#include <QColor>
#include <QListView>

#include <memory>
#include <vector>

namespace vorndb {

// The discovery sheet's candidates: an item view whose delegate paints each row (engine pill, name, source
// tag, endpoint line, "Import & Connect"), so two thousand candidates cost no widget each. The list is as
// tall as its rows, for a sheet body that scrolls as one. A click on a row's button, or Space on the
// current row, asks for that candidate's import.
class DiscoveryCandidateList : public QListView {
    Q_OBJECT
public:
    enum Role {
        nameRole = Qt::UserRole + 1,
        sourceRole,
        endpointRole,
    };

    DiscoveryCandidateList(QColor accent, QWidget *parent = nullptr);
    ~DiscoveryCandidateList() override;

    void setCandidates(const std::vector<DiscoveredDatabaseCandidate> &candidates);
    void setImportText(const QString &text);
    const DiscoveredDatabaseCandidate &candidate(int row) const;
    // Where a row's import button is drawn, in the viewport's coordinates.
    QRect importButtonRect(int row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void importRequested(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Model;
    class Delegate;
    Model *model_;
    Delegate *delegate_;
    int pressedRow_ = -1;
};

} // namespace vorndb

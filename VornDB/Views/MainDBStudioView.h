#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vorn {
class VornGroundBackground;
class VornToastBanner;
} // namespace vorn

namespace vorndb {

class DBSidebarView;
class DBStudioViewModel;
class QueryTabDocuments;
class StudioHeaderBar;
class StudioSheetPresenter;

// The studio's root view: header, sidebar, the centre workspace (the welcome view while nothing is
// connected), the inspector column, the toast, the file-drop highlight and the sheets, all drawn from the
// one view model.
class MainDBStudioView : public QWidget {
    Q_OBJECT

public:
    MainDBStudioView(DBStudioViewModel &model, QColor accent, QWidget *parent = nullptr);
    ~MainDBStudioView() override;

    // Other views add their sheets here.
    StudioSheetPresenter &sheets() const { return *sheets_; }
    // The drag of openable files over the window, told by whoever watches the window's drags.
    void setDropTargeted(bool targeted);
    bool isDropTargeted() const { return dropTargeted_; }
    QWidget *centreView() const { return centre_; }
    // Ends the toast's movement at once, as a still picture wants it.
    void finishAnimations();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void registerSafetySheet();
    void registerLeaveQuestionSheet();
    void registerLinkConnectionSheet();
    void registerSettingsSheet();
    void registerConnectionEditorSheet();
    void registerDiscoverySheet();
    class DropHighlight;
    void refreshCentre();
    void refreshInspector();
    void refreshToast();
    void placeOverlays();
    void retranslate();
    QWidget *makeCentre();

    DBStudioViewModel &model_;
    QColor accent_;
    QueryTabDocuments *queryDocuments_; // the tabs' editor documents, kept across workspaces
    vorn::VornGroundBackground *ground_;
    StudioHeaderBar *header_;
    QWidget *centreHost_;
    QWidget *centre_ = nullptr;
    QString centreKey_;
    DBSidebarView *sidebar_;
    QWidget *inspectorDivider_;
    QWidget *inspector_;
    vorn::VornToastBanner *toast_;
    QGraphicsOpacityEffect *toastOpacity_;
    QVariantAnimation *toastAnimation_;
    qreal toastProgress_ = 0;
    DropHighlight *dropHighlight_;
    bool dropTargeted_ = false;
    StudioSheetPresenter *sheets_;
};

} // namespace vorndb

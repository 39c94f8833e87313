#pragma once

#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QColor>

namespace vorn {

// What the glass scales mean where a program's views use them: each role names a purpose, so one
// change here reaches every place that serves it. A role takes a scale step where the scale holds the
// value and keeps its own figure where the design placed it between steps.
struct VornGlassRoles {
    using Metrics = VornGlassMetrics;

    // Black laid over the ground under a surface, by what the surface is.
    static constexpr qreal toolbarShade = 0.14;
    static constexpr qreal sectionHeaderShade = 0.16; // a pane's or drawer's header band
    static constexpr qreal sideColumnShade = 0.16;    // the navigation column
    static constexpr qreal detailHeaderShade = 0.18;  // the header over a record's details
    static constexpr qreal tabBarShade = 0.20;
    static constexpr qreal canvasShade = 0.22; // behind a drawn diagram
    static constexpr qreal consoleShade = 0.26;
    static constexpr qreal codeEditorShade = 0.28;
    static constexpr qreal valueWellShade = 0.28; // a value shown read-only
    static constexpr qreal valueEditorShade = 0.30;
    static constexpr qreal codeWellShade = 0.32; // generated text: definitions, diagrams as text, JSON

    // A tone laid under text or over a row.
    static constexpr qreal accentBandTint = 0.08;  // a band that offers the assistant
    static constexpr qreal noticeTint = 0.14;      // a result or pending-changes bar in its tone
    static constexpr qreal capsuleFillTint = 0.14; // a source or kind capsule
    static constexpr qreal cellMarkTint = 0.14;    // a selected or changed cell
    static constexpr qreal deletedCellTint = Metrics::tintOpacity;
    static constexpr qreal valueTypeCapsuleTint = 0.18;
    static constexpr qreal activeRowTint = 0.20;
    static constexpr qreal selectedRowTint = Metrics::tintStrong;
    static constexpr qreal titleBandTint = 0.24;     // a drawn box's title band
    static constexpr qreal cellEditorTint = 0.28;    // the field that edits a cell in place
    static constexpr qreal accentEdgeOpacity = 0.55; // an outline in the accent: the active row, a drawn box
    static constexpr qreal inactiveMarkOpacity = Metrics::disabledOpacity;

    // Grid lines and stripes.
    static constexpr qreal zebraTint = 0.025;
    static constexpr qreal rowLineOpacity = 0.35;
    static constexpr qreal resultColumnLineOpacity = 0.45;
    static constexpr qreal tableColumnLineOpacity = 0.5;
    static constexpr qreal markerColumnLineOpacity = 0.6; // the column of row actions

    // A drawn diagram.
    static constexpr qreal canvasBoxRadius = 10;
    static constexpr qreal canvasBoxFillOpacity = 0.95;
    static constexpr qreal canvasBoxEdgeWidth = 1.2;
    static constexpr qreal canvasTextOpacity = 0.9;
    static constexpr qreal canvasTypeOpacity = 0.85;
    static constexpr qreal connectorOpacity = 0.75;
    static constexpr qreal connectorWidth = 2;
    static constexpr qreal connectorMitreLimit = 10;
    static constexpr qreal connectorDotDiameter = 8;
    static constexpr qreal canvasTextInset = 10;
    static constexpr qreal canvasTitleInset = 12;
    static constexpr qreal canvasTitleBand = 32;
    static constexpr qreal canvasAttachHeight = 42; // where connectors meet a box: below its title band
    static constexpr qreal canvasFirstLine = 46;    // centre of a box's first line
    static constexpr qreal canvasLineSpacing = 21;
    static constexpr qreal canvasMinimumWidth = 760;
    static constexpr qreal canvasMinimumHeight = 480;

    // Corner radii between the scale's steps.
    static constexpr qreal fieldRadius = 7;      // a field on a sheet
    static constexpr qreal compactRowRadius = 7; // a dense list's row
    static constexpr qreal entryBoxRadius = 7;   // one field of a record
    static constexpr qreal formCardRadius = 10;
    static constexpr qreal popoverHintRadius = 9; // the pop-over's row that offers discovery
    static constexpr qreal nestedRowRadius = Metrics::radiusMedium;

    // Text sizes between the text styles, in design points.
    static constexpr double smallLabelPoints = 10.5; // a bold caption before a field or over a column
    static constexpr double miniBadgePoints = 9;

    // Insets and gaps between the spacing scale's steps.
    static constexpr int fieldInset = 7;
    static constexpr int filterBoxInset = 9;
    static constexpr int noticeBarInset = 9;
    static constexpr int detailHeaderInset = 9; // above and below the title of a record's details
    static constexpr int pillHorizontalInset = 5;
    static constexpr int tagVerticalInset = Metrics::spacing2xs;
    static constexpr int capsuleHorizontalInset = Metrics::spacingS;
    static constexpr int entryGap = 5;
    static constexpr int entryInset = 7;
    static constexpr int pairRowInset = 7;
    static constexpr int tableRowInset = 5;
    static constexpr int twoLineGap = 3;
    static constexpr qreal popoverRowInsetX = 9;
    static constexpr qreal popoverRowInsetY = Metrics::spacingS;
    static constexpr qreal popoverRowGap = 7;
    static constexpr qreal popoverHintInset = Metrics::spacingL;
    static constexpr int toastBottomInset = 16;
    static constexpr int toastSideInset = 16;
    static constexpr int markGap = 7;       // between a status dot and its text
    static constexpr int lineItemGap = 5;   // between two marks or texts on one line
    static constexpr int listRowInsetX = 7; // a row of a dense list drawn by hand
    static constexpr int listRowInsetY = 5;
    static constexpr int compactFieldInsetY = 5;    // above and below a small field's text (a list's filter)
    static constexpr int groupLabelBottomInset = 3; // a list group's caption above its first row
    static constexpr int groupGap = 7;              // above each list group after the first

    // Symbol sides and marks.
    static constexpr int smallDotSide = 6; // a connection's dot in a pop-over row
    static constexpr int statusDotSide = 7;
    static constexpr int headerSymbolSide = 9;
    static constexpr int healthDotSide = 9;     // an account's health beside its title
    static constexpr int inlineSymbolSide = 10; // a symbol within a line of text
    static constexpr int rowActionSymbolSide = 11;
    static constexpr int nestedRowSymbolSide = 11;
    static constexpr int disclosureSymbolSide = 11; // the chevron of a section that opens and closes
    static constexpr int errorSymbolSide = 11;      // leading the text of an error box
    static constexpr int fieldSymbolSide = 12;      // inside a search field
    static constexpr int tileSymbolSide = 12;       // a choice tile's symbol and its check mark
    static constexpr int noticeSymbolSide = 12;     // leading a one-line notice
    static constexpr int titleSymbolSide = 13;
    static constexpr int rowSymbolSide = 13;
    static constexpr int availabilitySymbolSide = 14;
    static constexpr int listSymbolColumn = 14;
    static constexpr int spinnerSide = 14;
    static constexpr int resultErrorSymbolSide = 14; // on a statement's error
    static constexpr int sectionSymbolSide = 15;
    static constexpr int statusSymbolSide = 16;
    static constexpr int checkBoxSide = 16;
    static constexpr int runningSpinnerSide = 20;   // over a result while its statement runs
    static constexpr int sheetMarkSide = 22;        // the program's mark in a sheet's or pop-over's header
    static constexpr int windowMarkSide = 24;       // the program's mark in the window's header
    static constexpr int sheetSymbolSide = 24;      // leading a sheet's title
    static constexpr int hintSymbolSide = 24;       // over a pane's hint while it has nothing to show
    static constexpr int resultDoneSymbolSide = 26; // on a statement that returned no rows
    static constexpr int emptyStateSymbolSide = 32;
    static constexpr int welcomeMarkSide = 56;

    // Fixed measures of panes, fields and grids.
    static constexpr int compactButtonHeight = 22;
    static constexpr int stepperFieldWidth = 64;
    static constexpr int toolbarInsetY = 7;        // above and below a toolbar's row of buttons
    static constexpr int statementBoxHeight = 150; // the statement shown in a confirmation
    static constexpr int welcomeTextWidth = 520;   // what the welcome's subtitle wraps within
    static constexpr int popoverRowWidth = 200;    // what a pop-over row asks for; the pop-over's width rules
    static constexpr int gridRowHeight = 28;
    static constexpr int editableGridRowHeight = 30;
    static constexpr int gridColumnWidth = 155;
    static constexpr int rowMarkerColumnWidth = 42;
    static constexpr int zoomLabelWidth = 44;
    static constexpr int compactPortFieldWidth = 68;
    static constexpr int pageLabelMinimumWidth = 74;
    static constexpr int portFieldWidth = 78;
    static constexpr int nullMarkColumnWidth = 85;
    static constexpr int shortNumberFieldWidth = 90;
    static constexpr int bannerMaximumHeight = 90;
    static constexpr int transcriptHeight = 92;
    static constexpr int sheetValueHeight = 110;
    static constexpr int formLabelWidth = 120;
    static constexpr int typeColumnWidth = 120;
    static constexpr int addRowNameWidth = 170;
    static constexpr int codeEditorMinimumHeight = 170;
    static constexpr int pairKeyColumnWidth = 180;
    static constexpr int headerNameMaximumWidth = 180;
    static constexpr int nameColumnWidth = 190;
    static constexpr int sideListMaximumHeight = 220;
    static constexpr int popoverFieldWidth = 220;
    static constexpr int sideColumnWidth = 262;
    static constexpr int codeEditorMaximumHeight = 280;
    static constexpr int inspectorPaneWidth = 300;
    static constexpr int masterListWidth = 310;
    static constexpr int menuPopoverWidth = 340;

    // The opaque ground under a grid's header and a pop-over, where glass would show what scrolls beneath.
    static QColor opaqueGround() { return vornColor(0x16204A); }
    // A drawn diagram's box, a step darker than the ground it stands on.
    static QColor canvasBoxGround() { return vornColor(0x131C42); }
};

} // namespace vorn

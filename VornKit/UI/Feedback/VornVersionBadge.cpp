/*
 * Builds the text and look of a small version capsule on top of VornCapsuleLabel, which does the
 * measuring and painting.
 */
#include "VornKit/UI/Feedback/VornVersionBadge.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

namespace vorn {

VornVersionBadge::VornVersionBadge(const VornAppVersion &version, bool showBuild, QWidget *parent)
    : VornCapsuleLabel(parent)
{
    setObjectName("versionBadge");
    // Fields not named here keep Look's defaults, so the negative corner radius still gives a full
    // capsule and no symbol is drawn.
    setLook({.font = vornMonospacedFont(10, QFont::DemiBold),
             .textColor = VornGlassTokens::textSecondary(),
             .fill = VornGlassTokens::surface2(),
             .border = VornGlassTokens::borderSubtle(),
             .horizontalInset = 7,
             .verticalInset = 2.5});
    setText(badgeText(version, showBuild));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString VornVersionBadge::badgeText(const VornAppVersion &version, bool showBuild)
{
    // The build part is only appended: "1.2.0" and "34" give "v1.2.0 (34)", or "v1.2.0" without
    // the build.
    QString text = "v" + QString::fromStdString(version.shortVersion);
    if (showBuild) {
        text += " (" + QString::fromStdString(version.buildNumber) + ")";
    }
    return text;
}

} // namespace vorn

#pragma once

#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"

namespace vorn {

// The version capsule of a header: "v1.0.0", with " (100)" when the build is shown. Never translated.
class VornVersionBadge : public VornCapsuleLabel {
    Q_OBJECT
public:
    VornVersionBadge(const VornAppVersion &version, bool showBuild, QWidget *parent = nullptr);

    static QString badgeText(const VornAppVersion &version, bool showBuild);
};

} // namespace vorn

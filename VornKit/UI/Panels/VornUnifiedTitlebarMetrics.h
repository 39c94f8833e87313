#pragma once

namespace vorn {

// Where content may start so that it clears the window buttons. Window-manager decorations keep
// the buttons outside the content here, so a measured window always reads the full-screen values.
struct VornUnifiedTitlebarMetrics {
    double leadingClearance = 93;
    double trafficLightCenterY = 26;
    double trafficLightBottomY = 33;
    double sidebarTopClearance = 37;
    bool isFullScreen = false;

    static constexpr double standardHeight = 52;
    static constexpr double fallbackLeadingClearance = 93;
    static constexpr double fullscreenLeadingMargin = 16;
    static constexpr double trafficLightGap = 14;
    static constexpr double sidebarTrafficLightVerticalGap = 14;

    // The default seen before any measurement: a bottom of 33, where calculate's fallback is 23.
    static VornUnifiedTitlebarMetrics environmentDefault() { return {}; }

    static VornUnifiedTitlebarMetrics calculate(double trafficLightMaxX, double trafficLightCenterY,
                                                double trafficLightBottomY, bool isFullScreen,
                                                double fullscreenLeading = fullscreenLeadingMargin,
                                                double gap = trafficLightGap,
                                                double sidebarVerticalGap = sidebarTrafficLightVerticalGap);

    bool operator==(const VornUnifiedTitlebarMetrics &) const = default;
};

} // namespace vorn

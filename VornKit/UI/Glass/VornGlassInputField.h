#pragma once

class QLineEdit;

namespace vorn {

// Gives a line edit the glass look: no platform frame, the glass font and text colour, the given
// padding around its text, on a rounded translucent surface with a subtle border.
void vornGlassInputField(QLineEdit &field, double cornerRadius = 8, double horizontalPadding = 10,
                         double verticalPadding = 7);

} // namespace vorn

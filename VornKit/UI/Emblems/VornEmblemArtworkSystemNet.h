#pragma once

#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/UI/Emblems/VornEmblemTone.h"

class QPainter;

namespace vorn {

// The emblems of the system and network programs (cases 46-78, the studio's among them), in a
// painter set up in drawing units.
class VornEmblemArtworkSystemNet {
public:
    // False, having drawn nothing, for any other identity.
    static bool draw(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone);
};

} // namespace vorn

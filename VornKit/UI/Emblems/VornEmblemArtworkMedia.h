#pragma once

#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/UI/Emblems/VornEmblemTone.h"

class QPainter;

namespace vorn {

// The emblems of the media programs (cases 28-45) but the studio screen, which the renderer draws
// itself, in a painter set up in drawing units.
class VornEmblemArtworkMedia {
public:
    // False, having drawn nothing, for any other identity.
    static bool draw(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone);
};

} // namespace vorn

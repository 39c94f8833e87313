#pragma once

#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/UI/Emblems/VornEmblemTone.h"

class QPainter;

namespace vorn {

// The emblems of the productivity programs (cases 0-27), in a painter set up in drawing units.
class VornEmblemArtworkProductivity {
public:
    // False, having drawn nothing, for any other identity.
    static bool draw(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone);
};

} // namespace vorn

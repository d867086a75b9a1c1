#pragma once
// Any value or archivable object to a keyed archive and back.
#include "foundation/Archive.h"
#include "foundation/Value.h"

// The keyed archive of the value (the answers blob of the history table is one).
foundation::Bytes convertObjToNSData(const foundation::Value& object);
foundation::Bytes convertObjToNSData(const foundation::Archivable& object);

// When the receiver is data, the value unarchived from it; anything else, and data that does
// not decode, gives null.
foundation::Value convertNSDataToObj(const foundation::Value& receiver);

/*
 * Thin wrappers over the foundation archiver: objects to bytes, and data values back, with any
 * non-data value giving null.
 */
#include "data/ConvertToNSData.h"

foundation::Bytes convertObjToNSData(const foundation::Value& object) { return foundation::archive(object); }

foundation::Bytes convertObjToNSData(const foundation::Archivable& object) {
    return foundation::archiveObject(object);
}

foundation::Value convertNSDataToObj(const foundation::Value& receiver) {
    if (!receiver.isData()) return {};
    return foundation::unarchive(receiver.asData()).value_or(foundation::Value());
}

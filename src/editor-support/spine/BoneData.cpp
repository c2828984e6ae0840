/*
 * Only the constructor sets index, name and parent. Every setup value keeps its default until it
 * is set.
 */
#include "editor-support/spine/BoneData.h"

namespace spine {

BoneData::BoneData(int index, const String& name, BoneData* parent) : _index(index), _name(name), _parent(parent) {}

BoneData::~BoneData() = default;

} // namespace spine

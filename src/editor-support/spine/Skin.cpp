/*
 * Stores a skin's attachments in one bucket of entries per slot index, each bucket searched by
 * name, and counts the skin's hold on every attachment it stores. setAttachment, removeAttachment
 * and the destructor pair each stored attachment with one reference and one release, while put and
 * remove only hand the displaced attachment back. addSkin and copySkin first check canTakeFrom,
 * then merge bones, constraints and entries. attachAll walks the old skin's entries against a live
 * skeleton's slots.
 */
#include "editor-support/spine/Skin.h"

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

namespace spine {

// Skips empty buckets by moving _slot forward and resetting _index, so afterwards _slot and _index
// point at the next entry whenever true is returned.
bool Skin::AttachmentMap::Entries::hasNext() {
    while (_slot < _buckets.size()) {
        if (_index < _buckets[_slot].size()) return true;
        ++_slot;
        _index = 0;
    }
    return false;
}

Skin::AttachmentMap::Entry& Skin::AttachmentMap::Entries::next() {
    // Called only for its side effect of moving past empty buckets before the entry is read.
    hasNext();
    return _buckets[_slot][_index++];
}

Skin::AttachmentMap::AttachmentMap() = default;
Skin::AttachmentMap::~AttachmentMap() = default;

Attachment* Skin::AttachmentMap::put(size_t slotIndex, const String& name, Attachment* attachment) {
    // The bucket table grows to the index, so put(5, ...) on an empty map makes six buckets, the
    // first five empty.
    if (slotIndex >= _buckets.size()) _buckets.setSize(slotIndex + 1, Vector<Entry>());
    Vector<Entry>& bucket = _buckets[slotIndex];
    // Linear scan: names are unique within a bucket, so the first match is the only one.
    for (Entry& entry : bucket) {
        if (entry._name == name) {
            Attachment* previous = entry._attachment;
            entry._attachment = attachment;
            return previous;
        }
    }
    // A new name is appended, so the iteration order inside a slot is insertion order.
    bucket.add(Entry(slotIndex, name, attachment));
    return nullptr;
}

Attachment* Skin::AttachmentMap::get(size_t slotIndex, const String& name) {
    if (slotIndex >= _buckets.size()) return nullptr;
    for (Entry& entry : _buckets[slotIndex])
        if (entry._name == name) return entry._attachment;
    return nullptr;
}

Attachment* Skin::AttachmentMap::remove(size_t slotIndex, const String& name) {
    if (slotIndex >= _buckets.size()) return nullptr;
    Vector<Entry>& bucket = _buckets[slotIndex];
    // removeAt shifts later entries down, keeping the order of the others.
    for (size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i]._name == name) {
            Attachment* attachment = bucket[i]._attachment;
            bucket.removeAt(i);
            return attachment;
        }
    }
    return nullptr;
}

Skin::Skin(const String& name) : _name(name) {}

Skin::~Skin() {
    // Releases the one reference the skin took for each stored attachment.
    AttachmentMap::Entries entries = _attachments.getEntries();
    while (entries.hasNext()) Attachment::release(entries.next()._attachment);
}

void Skin::setAttachment(size_t slotIndex, const String& name, Attachment* attachment) {
    // The MaxSlotIndex bound keeps a bad index from growing the bucket table without limit.
    if (!attachment || slotIndex >= MaxSlotIndex) return;
    // Storing the attachment that is already there would change nothing, so the reference count
    // stays as it is.
    if (_attachments.get(slotIndex, name) == attachment) return;
    attachment->reference();
    // The new attachment is referenced before the displaced one is released.
    Attachment::release(_attachments.put(slotIndex, name, attachment));
}

Attachment* Skin::getAttachment(size_t slotIndex, const String& name) { return _attachments.get(slotIndex, name); }

void Skin::removeAttachment(size_t slotIndex, const String& name) { Attachment::release(_attachments.remove(slotIndex, name)); }

void Skin::findNamesForSlot(size_t slotIndex, Vector<String>& names) {
    if (Vector<AttachmentMap::Entry>* entries = _attachments.getSlotEntries(slotIndex))
        for (AttachmentMap::Entry& entry : *entries) names.add(entry._name);
}

void Skin::findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments) {
    if (Vector<AttachmentMap::Entry>* entries = _attachments.getSlotEntries(slotIndex))
        for (AttachmentMap::Entry& entry : *entries) attachments.add(entry._attachment);
}

void Skin::addBonesAndConstraints(const Skin& other) {
    for (BoneData* bone : other._bones)
        if (!_bones.contains(bone)) _bones.add(bone);
    for (ConstraintData* constraint : other._constraints)
        if (!_constraints.contains(constraint)) _constraints.add(constraint);
}

// Needs a non-null other. A skin with no skeleton data accepts any skin, and one with data accepts
// only skins of the same data.
bool Skin::canTakeFrom(const Skin* other) const {
    // A skin of no data set (made by native code) answers for itself.
    return other && (!_skeletonData || other->_skeletonData == _skeletonData);
}

bool Skin::addSkin(Skin* other) {
    if (!canTakeFrom(other)) return false;
    // Merging a skin into itself changes nothing but still counts as success.
    if (other == this) return true;
    // Bones and constraints come first, then each entry goes through setAttachment, which takes
    // its own reference.
    addBonesAndConstraints(*other);
    AttachmentMap::Entries entries = other->getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& entry = entries.next();
        setAttachment(entry._slotIndex, entry._name, entry._attachment);
    }
    return true;
}

bool Skin::copySkin(Skin* other) {
    if (!canTakeFrom(other)) return false;
    if (other == this) return true;
    addBonesAndConstraints(*other);
    AttachmentMap::Entries entries = other->getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& entry = entries.next();
        Attachment* source = entry._attachment;
        Attachment* copy;
        // A mesh is not copied outright: the new linked mesh gets the source as parent and
        // recomputes its UVs from it.
        if (source->getRTTI().instanceOf(MeshAttachment::rtti)) {
            MeshAttachment* mesh = static_cast<MeshAttachment*>(source);
            MeshAttachment* linked = mesh->newLinkedMesh();
            if (linked) {
                linked->setParentMesh(mesh);
                linked->updateUVs();
            }
            copy = linked;
        } else {
            copy = source->copy();
        }
        // A null copy or linked mesh is skipped, so that entry is left out of this skin.
        if (copy) setAttachment(entry._slotIndex, entry._name, copy);
    }
    return true;
}

// Only a slot whose current attachment is exactly oldSkin's entry is switched. A slot index beyond
// the skeleton's slots, or a name this skin lacks, leaves the slot as it was.
void Skin::attachAll(Skeleton& skeleton, Skin& oldSkin) {
    Vector<Slot*>& slots = skeleton.getSlots();
    AttachmentMap::Entries entries = oldSkin.getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& entry = entries.next();
        if (entry._slotIndex >= slots.size()) continue;
        Slot* slot = slots[entry._slotIndex];
        if (slot->getAttachment() != entry._attachment) continue;
        if (Attachment* attachment = getAttachment(entry._slotIndex, entry._name)) slot->setAttachment(attachment);
    }
}

} // namespace spine

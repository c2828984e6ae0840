#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class Attachment;
class BoneData;
class ConstraintData;
class Skeleton;
class SkeletonData;

// Attachments by slot and name, plus the skin-required bones and
// constraints the skin activates. The skin holds one reference on each
// attachment and deletes it when that was the last.
class Skin : public SpineObject {
public:
    // Slot indexes at or beyond this are refused: no skeleton has that many
    // slots, and the table grows to the index.
    static constexpr size_t MaxSlotIndex = 65536;

    class AttachmentMap : public SpineObject {
    public:
        class Entry {
        public:
            Entry(size_t slotIndex, const String& name, Attachment* attachment)
                : _slotIndex(slotIndex), _name(name), _attachment(attachment) {}
            size_t _slotIndex;
            String _name;
            Attachment* _attachment;
        };

        // Walks every entry, slot by slot.
        class Entries {
        public:
            bool hasNext();
            Entry& next();

        private:
            friend class AttachmentMap;
            explicit Entries(Vector<Vector<Entry>>& buckets) : _buckets(buckets) {}
            Vector<Vector<Entry>>& _buckets;
            size_t _slot = 0;
            size_t _index = 0;
        };

        AttachmentMap();
        ~AttachmentMap() override;

        // Replaces an entry of the same slot and name; returns the attachment
        // that was there (not yet dereferenced), or null.
        Attachment* put(size_t slotIndex, const String& name, Attachment* attachment);
        Attachment* get(size_t slotIndex, const String& name);
        // Removes the entry and returns its attachment, or null.
        Attachment* remove(size_t slotIndex, const String& name);
        Entries getEntries() { return Entries(_buckets); }
        Vector<Entry>* getSlotEntries(size_t slotIndex) {
            return slotIndex < _buckets.size() ? &_buckets[slotIndex] : nullptr;
        }

    private:
        Vector<Vector<Entry>> _buckets;
    };

    explicit Skin(const String& name);
    ~Skin() override;

    // Null attachments and slot indexes from MaxSlotIndex on are ignored.
    void setAttachment(size_t slotIndex, const String& name, Attachment* attachment);
    Attachment* getAttachment(size_t slotIndex, const String& name);
    void removeAttachment(size_t slotIndex, const String& name);
    // Appends the names (attachments) of the slot's entries.
    void findNamesForSlot(size_t slotIndex, Vector<String>& names);
    void findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments);

    const String& getName() const { return _name; }
    AttachmentMap::Entries getAttachments() { return _attachments.getEntries(); }

    // The skeleton data that lists this skin (null for a skin of none): its
    // bones and constraints are that data's.
    SkeletonData* getSkeletonData() const { return _skeletonData; }
    void setSkeletonData(SkeletonData* data) { _skeletonData = data; }

    // Adds the other skin's missing bones and constraints and all its
    // entries. False, changing nothing, for a null skin, and for a skin of
    // another skeleton data when this one belongs to a data set (it would
    // keep bone and constraint data it may outlive).
    bool addSkin(Skin* other);
    // As addSkin, but with copies: meshes become linked meshes of the
    // original, other attachments are copied.
    bool copySkin(Skin* other);

    Vector<BoneData*>& getBones() { return _bones; }
    Vector<ConstraintData*>& getConstraints() { return _constraints; }

    // For each slot showing an attachment of oldSkin, shows this skin's
    // attachment of the same name when there is one.
    void attachAll(Skeleton& skeleton, Skin& oldSkin);

private:
    // The other skin's bones and constraints this skin lacks.
    void addBonesAndConstraints(const Skin& other);

    // Whether the other skin's bones and constraints may be taken.
    bool canTakeFrom(const Skin* other) const;

    const String _name;
    SkeletonData* _skeletonData = nullptr;
    AttachmentMap _attachments;
    Vector<BoneData*> _bones;
    Vector<ConstraintData*> _constraints;
};

} // namespace spine

/*
 * Checks se::Value conversions and storage. Numeric readers, forced string text, null strings,
 * reuse of the string buffer and moves are tested without an engine. SeValueObjects starts one
 * through EngineTest to follow how values holding an object change its root and reference counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineFixture.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keeltest {
namespace {

TEST(SeValue, NumericReadersTruncateAndSaturate) {
    const struct {
        double number;
        int32_t asInt32;
        uint32_t asUint32;
        int64_t asLong;
    } cases[] = {
        {3.9, 3, 3, 3},
        {-3.9, -3, 0, -3},
        {1e10, 2147483647, 4294967295u, 10000000000},
        {-1, -1, 0, -1},
        {std::nan(""), 0, 0, 0},
        {1e300, 2147483647, 4294967295u, std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        const se::Value v(c.number);
        EXPECT_EQ(v.toInt32(), c.asInt32) << c.number;
        EXPECT_EQ(v.toUint32(), c.asUint32) << c.number;
        EXPECT_EQ(v.toLong(), c.asLong) << c.number;
    }
    EXPECT_EQ(se::Value(true).toInt32(), 1);
    EXPECT_EQ(se::Value(false).toNumber(), 0.0);
    // The narrow readers wrap rather than saturate: 300 - 256 = 44 and 70000 - 65536 = 4464.
    EXPECT_EQ(se::Value(300).toInt8(), 44);
    EXPECT_EQ(se::Value(70000).toUint16(), 4464);
}

TEST(SeValue, ToStringForce) {
    const struct {
        se::Value value;
        const char* text;
    } cases[] = {
        {se::Value(), "undefined"},     {se::Value::Null, "null"},           {se::Value(2), "2"},
        {se::Value(0.1), "0.10000000000000001"}, {se::Value(1e21), "1e+21"}, {se::Value(false), "false"},
        {se::Value("text"), "text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toStringForce(), c.text);
    }
}

TEST(SeValue, NullTextMakesNull) {
    EXPECT_TRUE(se::Value(static_cast<const char*>(nullptr)).isNull());
    se::Value v("x");
    // Setting a null C string turns the value into null instead of an empty string.
    v.setString(static_cast<const char*>(nullptr));
    EXPECT_TRUE(v.isNull());
}

TEST(SeValue, StringKeepsItsBufferWhenReassigned) {
    se::Value v("first");
    const std::string* buffer = &v.toString();
    v.setString("second");
    // Reassigning a string reuses the same std::string object, so a reference taken earlier still
    // points at the current text.
    EXPECT_EQ(&v.toString(), buffer);
    EXPECT_EQ(v.toString(), "second");
}

TEST(SeValue, MoveLeavesSourceUndefined) {
    se::Value source("text");
    se::Value target(std::move(source));
    EXPECT_TRUE(source.isUndefined());
    EXPECT_EQ(target.toString(), "text");
}

class SeValueObjects : public EngineTest {};

TEST_F(SeValueObjects, CopiesOfAutoRootedValuesRootAgain) {
    se::Object* object = se::Object::createPlainObject();
    {
        // An auto-rooted value adds one root and one reference: the creator's reference plus the
        // value's gives 2.
        se::Value first(object, true);
        EXPECT_EQ(object->getRootCount(), 1u);
        EXPECT_EQ(object->getRefCount(), 2);
        {
            // A copy roots and references again, giving 2 roots and 3 references; leaving its
            // scope undoes both.
            se::Value copy(first);
            EXPECT_EQ(object->getRootCount(), 2u);
            EXPECT_EQ(object->getRefCount(), 3);
        }
        EXPECT_EQ(object->getRootCount(), 1u);
        // A move transfers the root and the reference without adding any, and leaves the source
        // undefined.
        se::Value moved(std::move(first));
        EXPECT_TRUE(first.isUndefined());
        EXPECT_EQ(object->getRootCount(), 1u);
        EXPECT_EQ(object->getRefCount(), 2);
    }
    // With every value gone only the creator's reference is left, released just below.
    EXPECT_EQ(object->getRootCount(), 0u);
    EXPECT_EQ(object->getRefCount(), 1);
    object->decRef();
}

TEST_F(SeValueObjects, SameObjectFollowsTheRootFlag) {
    se::Object* object = se::Object::createPlainObject();
    se::Value v(object, true);
    // Setting the same object without the root flag unroots it, and repeating this keeps the count
    // at 0.
    v.setObject(object, false);
    EXPECT_EQ(object->getRootCount(), 0u);
    v.setObject(object, false);
    EXPECT_EQ(object->getRootCount(), 0u);
    v.setObject(object, true);
    // Setting it rooted twice roots it once; the reference count stays at 2 throughout, so setting
    // the same object adds no reference.
    v.setObject(object, true);
    EXPECT_EQ(object->getRootCount(), 1u);
    EXPECT_EQ(object->getRefCount(), 2);
    v.setUndefined();
    EXPECT_EQ(object->getRootCount(), 0u);
    object->decRef();
}

} // namespace
} // namespace keeltest

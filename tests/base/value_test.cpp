/*
 * Checks keel::Value and keel::Data with gtest. Each ConversionCase row builds one Value and lists
 * what every scalar accessor must return. Each EqualityCase row compares two Values in both
 * orders. Separate tests cover NaN, deep copies and moves of nested maps and vectors,
 * self-assignment, and the type change on each assignment. The Data tests cover buffer copy, move,
 * takeBuffer and fastSet ownership. Each parameterized instance is named after its row's name
 * field, and PrintTo prints only that name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/Data.h"
#include "base/Value.h"

namespace {

using keel::Value;
using keel::ValueMap;
using keel::ValueMapIntKey;
using keel::ValueVector;
using Type = keel::Value::Type;

// One table row: a Value and the result each accessor must give. asFloat has no column; it is
// checked against asDouble narrowed to float.
struct ConversionCase {
    // Becomes the test instance suffix through the name generator, so it must be unique and hold
    // only letters, digits and underscores, as gtest requires.
    const char* name;
    Value value;
    // The rows show byte conversion wrapping modulo 256: 300 gives 300 - 256 = 44, -1 gives 255,
    // and -2.7f truncates to -2 and so gives 254.
    unsigned char asByte;
    int asInt;
    // -1 wraps to 4294967295, but the float -2.7f gives 0 rather than a wrapped value.
    unsigned int asUnsigned;
    double asDouble;
    bool asBool;
    // The rows show floats printed with 7 fraction digits and doubles with 16, so "1.5000000" and
    // "2.0000000000000000".
    std::string asString;
};

// gtest calls this overload to print a parameter, so failure output shows the row name instead of
// the struct's raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueConversionTable : public testing::TestWithParam<ConversionCase> {};

// Runs every accessor on the same value, so one row checks the full conversion matrix of its type.
TEST_P(ValueConversionTable, ConvertsToEveryScalar) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(c.value.asByte(), c.asByte);
    EXPECT_EQ(c.value.asInt(), c.asInt);
    EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
    EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
    // Compared with float tolerance against the double column narrowed to float; for -2.7f that
    // column holds the float widened to double, so the two agree exactly.
    EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
    // For strings, only "false" and "0" are false in the table; "", "False", "00" and null text
    // are true. NONE, vector and map values are false.
    EXPECT_EQ(c.value.asBool(), c.asBool);
    EXPECT_EQ(c.value.asString(), c.asString);
}

// Number traces: 4294967295u read as int is -1. 1e20 saturates to INT_MAX, 4294967295 and byte
// 255. The text "300.25" is parsed as a number, giving int 300, byte 44 and double 300.25. Vectors
// and maps give zero, false and an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueConversionTable,
    testing::Values(
        ConversionCase{"none", Value(), 0, 0, 0, 0.0, false, ""},
        ConversionCase{"byte_A", Value(static_cast<unsigned char>(65)), 65, 65, 65, 65.0, true, "A"},
        ConversionCase{"int_300", Value(300), 44, 300, 300, 300.0, true, "300"},
        ConversionCase{"int_minus_one", Value(-1), 255, -1, 4294967295u, -1.0, true, "-1"},
        ConversionCase{"unsigned_max", Value(4294967295u), 255, -1, 4294967295u, 4294967295.0, true, "4294967295"},
        ConversionCase{"float_1_5", Value(1.5f), 1, 1, 1, 1.5, true, "1.5000000"},
        ConversionCase{"float_minus_2_7", Value(-2.7f), 254, -2, 0, static_cast<double>(-2.7f), true, "-2.7000000"},
        ConversionCase{"double_2", Value(2.0), 2, 2, 2, 2.0, true, "2.0000000000000000"},
        ConversionCase{"double_huge", Value(1e20), 255, std::numeric_limits<int>::max(), 4294967295u, 1e20, true,
                       "100000000000000000000.0000000000000000"},
        ConversionCase{"bool_true", Value(true), 1, 1, 1, 1.0, true, "true"},
        ConversionCase{"bool_false", Value(false), 0, 0, 0, 0.0, false, "false"},
        ConversionCase{"string_number", Value("300.25"), 44, 300, 300, 300.25, true, "300.25"},
        ConversionCase{"string_false", Value("false"), 0, 0, 0, 0.0, false, "false"},
        ConversionCase{"string_zero", Value("0"), 0, 0, 0, 0.0, false, "0"},
        ConversionCase{"string_empty", Value(""), 0, 0, 0, 0.0, true, ""},
        ConversionCase{"string_False", Value("False"), 0, 0, 0, 0.0, true, "False"},
        ConversionCase{"string_00", Value("00"), 0, 0, 0, 0.0, true, "00"},
        ConversionCase{"null_text", Value(static_cast<const char*>(nullptr)), 0, 0, 0, 0.0, true, ""},
        ConversionCase{"vector", Value(ValueVector{Value(1)}), 0, 0, 0, 0.0, false, ""},
        ConversionCase{"map", Value(ValueMap{{"a", Value(1)}}), 0, 0, 0, 0.0, false, ""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// NaN truncates to zero in every integer accessor, yet asBool is true because NaN is not equal to
// zero; the float NaN behaves the same.
TEST(ValueConversion, NaNTruncatesToZeroAndIsTrue) {
    const Value nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.asInt(), 0);
    EXPECT_EQ(nan.asUnsignedInt(), 0u);
    EXPECT_EQ(nan.asByte(), 0);
    EXPECT_TRUE(nan.asBool());
    EXPECT_TRUE(Value(std::nanf("")).asBool());
}

// A null C string still makes a STRING value holding empty text, not a NONE value.
TEST(ValueConversion, StringNullTextHoldsEmptyString) {
    const Value v(static_cast<const char*>(nullptr));
    EXPECT_EQ(v.getType(), Type::STRING);
    EXPECT_EQ(v.asString(), "");
}

// One equality row: two values and the expected result of == in either order.
struct EqualityCase {
    const char* name;
    Value left;
    Value right;
    bool equal;
};

void PrintTo(const EqualityCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueEqualityTable : public testing::TestWithParam<EqualityCase> {};

TEST_P(ValueEqualityTable, ComparesBothWays) {
    const EqualityCase& c = GetParam();
    EXPECT_EQ(c.left == c.right, c.equal);
    // Equality must be symmetric.
    EXPECT_EQ(c.right == c.left, c.equal);
}

// Values of different types never compare equal, even when the numbers match (1 and 1.0).
// 1.0000001f rounds to one float step above 1.0f and still compares equal, while 1.001f does not.
// 1.0 + 1e-16 rounds to exactly 1.0 in double, while 1e-12 apart is unequal. Two separate NaNs are
// unequal. Maps ignore insertion order, vectors check order and length, and nested containers
// compare element by element.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueEqualityTable,
    testing::Values(
        EqualityCase{"none", Value(), Value(), true},
        EqualityCase{"int_vs_double", Value(1), Value(1.0), false},
        EqualityCase{"float_within_epsilon", Value(1.0f), Value(1.0000001f), true},
        EqualityCase{"float_apart", Value(1.0f), Value(1.001f), false},
        EqualityCase{"double_within_epsilon", Value(1.0), Value(1.0 + 1e-16), true},
        EqualityCase{"double_apart", Value(1.0), Value(1.0 + 1e-12), false},
        EqualityCase{"nan", Value(std::nan("")), Value(std::nan("")), false},
        EqualityCase{"strings", Value("ab"), Value("ab"), true},
        EqualityCase{"strings_differ", Value("ab"), Value("abc"), false},
        EqualityCase{"vectors", Value(ValueVector{Value(1), Value("x")}), Value(ValueVector{Value(1), Value("x")}),
                     true},
        EqualityCase{"vector_order", Value(ValueVector{Value(1), Value(2)}), Value(ValueVector{Value(2), Value(1)}),
                     false},
        EqualityCase{"vector_length", Value(ValueVector{Value(1)}), Value(ValueVector{Value(1), Value(1)}), false},
        EqualityCase{"maps", Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}),
                     Value(ValueMap{{"b", Value(2)}, {"a", Value(1)}}), true},
        EqualityCase{"map_subset", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}),
                     false},
        EqualityCase{"map_values_differ", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(2)}}), false},
        EqualityCase{"int_key_map_subset", Value(ValueMapIntKey{{1, Value(true)}}),
                     Value(ValueMapIntKey{{1, Value(true)}, {2, Value(false)}}), false},
        EqualityCase{"nested", Value(ValueMap{{"v", Value(ValueVector{Value(ValueMap{{"x", Value(1.5)}})})}}),
                     Value(ValueMap{{"v", Value(ValueVector{Value(ValueMap{{"x", Value(1.5)}})})}}), true}),
    [](const testing::TestParamInfo<EqualityCase>& info) { return std::string(info.param.name); });

// Comparing a value with itself yields true even for NaN, unlike the table's two separately built
// NaN values.
TEST(ValueEquality, NaNEqualsItself) {
    const Value nan(std::nan(""));
    EXPECT_TRUE(nan == nan);
}

// Appending through the copy's nested vector must leave the original's vector at size 1, which
// proves the copy duplicated nested containers.
TEST(ValueOwnership, CopiesAreDeepAndMovesTransfer) {
    Value original(ValueMap{{"list", Value(ValueVector{Value("a")})}});
    Value copy(original);
    copy.asValueMap()["list"].asValueVector().push_back(Value("b"));
    EXPECT_EQ(original.asValueMap().at("list").asValueVector().size(), 1u);
    EXPECT_EQ(copy.asValueMap().at("list").asValueVector().size(), 2u);

    Value moved(std::move(copy));
    // A moved-from Value reads as NONE, so callers can test its type after std::move.
    EXPECT_EQ(copy.getType(), Type::NONE);
    EXPECT_EQ(moved.asValueMap().at("list").asValueVector().size(), 2u);
}

// Copy-assigns and move-assigns the value to itself through a reference. The vector must survive
// both, so assignment cannot drop its own storage before reading the source.
TEST(ValueOwnership, SelfAssignmentKeepsTheValue) {
    Value v(ValueVector{Value("keep")});
    Value& alias = v;
    v = alias;
    v = std::move(alias);
    ASSERT_EQ(v.getType(), Type::VECTOR);
    EXPECT_EQ(v.asValueVector()[0].asString(), "keep");
}

// Each assignment of a different scalar kind switches the stored type tag: int, unsigned, double
// and bool each map to their own Type.
TEST(ValueOwnership, AssignmentsChangeTypeAndReuseStrings) {
    Value v("text");
    v = std::string("other");
    EXPECT_EQ(v.asString(), "other");
    v = 7;
    EXPECT_EQ(v.getType(), Type::INTEGER);
    v = 7u;
    EXPECT_EQ(v.getType(), Type::UNSIGNED);
    v = 0.5;
    EXPECT_EQ(v.getType(), Type::DOUBLE);
    v = true;
    EXPECT_EQ(v.getType(), Type::BOOLEAN);
    // reset to MAP yields an empty map whose max load factor is 1.0, the std::unordered_map
    // default.
    v.reset(Type::MAP);
    EXPECT_TRUE(v.asValueMap().empty());
    EXPECT_FLOAT_EQ(v.asValueMap().max_load_factor(), 1.0f);
    // clear returns the value to NONE whatever it held before.
    v.clear();
    EXPECT_EQ(v.getType(), Type::NONE);
}

// The Data copy constructor allocates its own buffer: the pointers differ and the bytes match. A
// move leaves the source null. takeBuffer hands the buffer and its size to the caller and leaves
// Data empty with null bytes.
TEST(Data, CopyMoveAndTake) {
    const unsigned char bytes[] = {1, 2, 3};
    keel::Data data;
    EXPECT_TRUE(data.isNull());
    data.copy(bytes, 3);
    ASSERT_FALSE(data.isNull());

    keel::Data copy(data);
    ASSERT_EQ(copy.getSize(), 3);
    EXPECT_NE(copy.getBytes(), data.getBytes());
    EXPECT_EQ(memcmp(copy.getBytes(), bytes, 3), 0);

    keel::Data moved(std::move(copy));
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(moved.getSize(), 3);

    // Starts at 0, so the check below shows that takeBuffer wrote the size.
    ssize_t size = 0;
    unsigned char* taken = moved.takeBuffer(&size);
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(moved.isNull());
    EXPECT_EQ(moved.getBytes(), nullptr);
    // The taken buffer now belongs to the caller and is released with free.
    free(taken);
}

// A copy of zero or negative length leaves Data null, and it also drops the byte held from the
// earlier one-byte copy.
TEST(Data, EmptyAndNegativeCopiesStayNull) {
    const unsigned char bytes[] = {1};
    keel::Data data;
    data.copy(bytes, 1);
    data.copy(bytes, 0);
    EXPECT_TRUE(data.isNull());
    data.copy(bytes, -5);
    EXPECT_TRUE(data.isNull());
}

// fastSet adopts the pointer without copying. Passing the buffer Data already holds, with a
// smaller size, only changes the size; the test never frees buffer because Data owns it.
TEST(Data, FastSetTakesOwnershipAndAcceptsItsOwnBuffer) {
    keel::Data data;
    auto* buffer = static_cast<unsigned char*>(malloc(4));
    data.fastSet(buffer, 4);
    EXPECT_EQ(data.getBytes(), buffer);
    data.fastSet(buffer, 2);
    EXPECT_EQ(data.getSize(), 2);
}

} // namespace

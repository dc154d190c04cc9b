// Integer expressions: precedence, signs, wrap-around and the two errors.
#include "vars_test_support.h"

namespace {

struct ExpressionCase {
    const char* text;
    int32_t value;
    int error;   // 0: no error
};

const ExpressionCase kCases[] = {
    {"2 + 3 * 4", 14, 0},
    {"(2 + 3) * 4", 20, 0},
    {"20 / 3", 6, 0},
    {"-7 / 2", -3, 0},
    {"7 / -2", -3, 0},
    {"5-3*2", -1, 0},
    {"10 - 2 - 3", 5, 0},
    {"100 / 10 / 5", 2, 0},
    {"+5", 5, 0},
    {"-5", -5, 0},
    {"1 2 + 1", 13, 0},                 // blanks vanish, 1 2 reads as 12
    {"2147483647 + 1", INT32_MIN, 0},   // wraps silently
    {"-2147483648 - 1", INT32_MAX, 0},
    {"65536 * 65536", 0, 0},
    {"((1 + 2) * (3 + 4))", 21, 0},
    {"2 * (3 + (4 - 1))", 12, 0},
    {"5 - -3", 8, 0},
    {"2 * -3", -6, 0},
    {"2-3*-4", 14, 0},                  // the product of two negatives stays apart from the 2
    {"10-2*-3-1", 15, 0},
    {"-2147483648 / -1", INT32_MIN, 0}, // wraps instead of trapping
    {"9999999999", 1410065407, 0},      // ten digits are allowed
    {"7 / 0", 0, 234},
    {"(1 + 1) / (2 - 2)", 0, 234},
    {"(3 + 4", 0, 113},
    {"3 + 4) * (2", 0, 113},
    {"12345678901 + 1", 0, 113},        // an operand of eleven digits
    {"1 + 12345678901", 0, 113},
    {"12345678901", 0, 113},
    {"*5", 0, 113},
    {"5 +", 0, 113},
    {"5 * / 2", 0, 113},
    {"", 0, 113},
    {"()", 0, 113},
    {"--5", 0, 113},
};

void PrintTo(const ExpressionCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text) << " is " << c.value << ", error " << c.error;
}

class ExpressionTable : public VarsTest, public ::testing::WithParamInterface<ExpressionCase> {};

TEST_P(ExpressionTable, Evaluates) {
    const ExpressionCase& c = GetParam();
    int32_t v = evaluate_expression(session, c.text);
    EXPECT_EQ(last_error(), c.error) << c.text;
    if (!c.error) {
        EXPECT_EQ(v, c.value) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpressionTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExpressionCase>& i) {
                             return test_support::name_from_formula(i.param.text);
                         });

TEST_F(VarsTest, FlatExpressionDropsEverythingButDigitsAndOperators) {
    EXPECT_EQ(evaluate_flat_expression(session, "a1b+c2"), 3);
    EXPECT_EQ(last_error(), 0);
}

TEST_F(VarsTest, NumberConversionTakesLeadingDigits) {
    EXPECT_EQ(text_to_number("  -12abc"), -12);
    EXPECT_EQ(text_to_number("abc"), 0);
    EXPECT_EQ(text_to_number("4294967295"), -1);
}

}  // namespace

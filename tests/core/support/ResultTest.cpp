/*
 * Checks that Result holds either a value or an error, for plain values, for void and for an error
 * type other than the default Error. The table tests build results by implicit conversion and
 * compare hasValue, the bool conversion and the contents with what each case expects. The last
 * test moves contents out and assigns an error over a value.
 */
#include "core/support/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace {

// Stands in as a caller's own error type, to show that Result's second parameter need not be
// Error. The defaulted comparison takes in both step and path.
struct Folder {
    enum class Step { make, check };
    Step step;
    std::string path;

    friend bool operator==(const Folder&, const Folder&) = default;
};

const Error kRefused = Error::invalidInput("missing \"id\"");
const Error kNoSpace {std::make_error_code(std::errc::no_space_on_device), "/x/watch.json: No space left on device"};

} // namespace

TEST(ResultTest, HoldsEitherItsValueOrItsError)
{
    struct Case {
        const char* name;
        Result<std::string> result;
        std::optional<std::string> value; // nothing: it holds `error`
        Error error;
    };
    // An empty string is still a value, and an error with an empty message is still an error, so
    // neither state may be inferred from empty contents.
    const Case kCases[] = {
        {"value", std::string("pong"), "pong", {}},
        {"empty value", std::string(), "", {}},
        {"refused input", kRefused, std::nullopt, kRefused},
        {"system failure", kNoSpace, std::nullopt, kNoSpace},
        {"error without a message", Error {std::make_error_code(std::errc::io_error), ""}, std::nullopt,
         Error {std::make_error_code(std::errc::io_error), ""}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.hasValue(), c.value.has_value());
        EXPECT_EQ(static_cast<bool>(c.result), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(c.result.value(), *c.value);
            EXPECT_EQ(c.result->size(), c.value->size());
        } else {
            EXPECT_EQ(c.result.error(), c.error);
            EXPECT_EQ(c.result.error().code, c.error.code);
            EXPECT_EQ(c.result.error().message, c.error.message);
        }
    }
}

TEST(ResultTest, VoidSucceedsByDefaultAndFailsOnlyWithAnError)
{
    struct Case {
        const char* name;
        Result<void> result;
        std::optional<Error> error;
    };
    const Case kCases[] = {
        {"success", {}, std::nullopt},
        {"refused input", kRefused, kRefused},
        {"system failure", kNoSpace, kNoSpace},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.hasValue(), !c.error);
        EXPECT_EQ(static_cast<bool>(c.result), !c.error);
        if (c.error) {
            EXPECT_EQ(c.result.error(), *c.error);
        }
    }
}

TEST(ResultTest, InvalidInputIsTheRefusedInputCode)
{
    const Error error = Error::invalidInput("unknown op \"x\"");
    // Comparing an error_code with std::errc goes through error conditions, so this tests the
    // meaning of the code rather than its category and number.
    EXPECT_EQ(error.code, std::errc::invalid_argument);
    EXPECT_EQ(error.message, "unknown op \"x\"");
    // Errors are equal when both parts agree: this pair differs in message alone, the next in code
    // alone.
    EXPECT_NE(error, Error::invalidInput("unknown op \"y\""));
    EXPECT_NE(error, (Error {std::make_error_code(std::errc::io_error), error.message}));
}

TEST(ResultTest, MovesValuesAndErrorsOutWithoutCopying)
{
    // A unique_ptr cannot be copied, so this test would not compile if taking the value out of an
    // expiring Result needed a copy.
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    ASSERT_TRUE(owned);
    std::unique_ptr<int> taken = std::move(owned).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);

    Result<void, Folder> failed = Folder {Folder::Step::check, "/run/user/1000"};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (Folder {Folder::Step::check, "/run/user/1000"}));
    const Folder error = std::move(failed).error();
    EXPECT_EQ(error.step, Folder::Step::check);

    Result<int, Folder> either = 3;
    ASSERT_TRUE(either);
    *either += 1;
    EXPECT_EQ(*either, 4);
    // Assigning an error replaces the held value 4, and the same object then reports failure.
    either = Folder {Folder::Step::make, "/tmp"};
    EXPECT_FALSE(either);
    EXPECT_EQ(either.error().path, "/tmp");
}

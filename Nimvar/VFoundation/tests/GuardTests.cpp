/*
 * Checks how the V_GUARD_BEGIN and V_GUARD_END macros treat exceptions that leave a method. A
 * small class throws a VException, a standard exception or an int depending on its argument, and
 * the tests capture the log around each call. A guard logs the method's name and lets the same
 * exception travel on, so nested guards report from the inside out. Expected texts are compared
 * whole, which makes the number of exception copies part of what is tested.
 */
#include "LogTestSupport.h"

#include "VFoundation/VException.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace GuardTests_ {

using logtest::LogFixture;

namespace {

// A class whose methods follow the guard pattern.
class GuardedWidget
{
public:
    // The argument picks the way out: negative throws a VException, 0 a std::runtime_error, 1 the
    // int 42, and anything else is doubled, so 5 gives 10.
    int Compute(int value)
    {
        V_GUARD_BEGIN
        if (value < 0)
            throw VException(VException::kNullPointer, nullptr, "negative", 2);
        if (value == 0)
            throw std::runtime_error("zero");
        if (value == 1)
            throw 42;
        return value * 2;
        V_GUARD_END("GuardedWidget::Compute")
    }

    // A second guard around the first, so one exception passes through both.
    void Outer(int value)
    {
        V_GUARD_BEGIN
        Compute(value);
        V_GUARD_END("GuardedWidget::Outer")
    }
};

using MethodGuard = LogFixture;

// The line a VException logs whenever one is made or copied. Its source reads "Unknown" because
// Compute passes a null one.
const std::string kDescription =
    "VException: id: \"Null pointer exception\"  src:\"Unknown\"  descr: \"negative\"stage: 2";

TEST_F(MethodGuard, PassesResultsThroughSilently)
{
    GuardedWidget widget;
    StartCapture();
    EXPECT_EQ(10, widget.Compute(5));
    EXPECT_EQ("", StopCapture());
}

TEST_F(MethodGuard, LogsAVExceptionWithTheMethodNameAndRethrowsTheSameOne)
{
    GuardedWidget widget;
    StartCapture();
    bool caught = false;
    try {
        widget.Compute(-1);
    } catch (const VException& exception) {
        // The exception is caught by reference, since a copy here would add another line to the
        // captured log.
        caught = true;
        EXPECT_EQ(VException::kNullPointer, exception.Code());
        EXPECT_EQ(2, exception.Stage());
        EXPECT_STREQ("negative", exception.DescriptionText().Buffer());
    }
    EXPECT_TRUE(caught);
    // Made (one line), copied by the guard's by-value catch (one more), then
    // the guard's own message. The rethrow makes no further copy.
    EXPECT_EQ(kDescription + "\n" + kDescription + "\n" +
                  "Caught VException in GuardedWidget::Compute. Exception message\n" + kDescription + "\n",
              StopCapture());
}

// Exceptions of other types get one common message without their text; type and value must still
// reach the caller intact.
TEST_F(MethodGuard, LogsAnyOtherExceptionAndRethrowsItUnchanged)
{
    GuardedWidget widget;
    StartCapture();
    try {
        widget.Compute(0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("zero", error.what());
    }
    try {
        widget.Compute(1);
        ADD_FAILURE() << "no exception";
    } catch (int value) {
        EXPECT_EQ(42, value);
    }
    EXPECT_EQ("Unknown Exception in GuardedWidget::Compute\nUnknown Exception in GuardedWidget::Compute\n",
              StopCapture());
}

TEST_F(MethodGuard, NestedGuardsEachLogOnTheWayOut)
{
    GuardedWidget widget;
    StartCapture();
    EXPECT_THROW(widget.Outer(-1), VException);
    const std::string text = StopCapture();
    const size_t inner = text.find("Caught VException in GuardedWidget::Compute. Exception message\n");
    const size_t outer = text.find("Caught VException in GuardedWidget::Outer. Exception message\n");
    ASSERT_NE(std::string::npos, inner) << text;
    ASSERT_NE(std::string::npos, outer) << text;
    EXPECT_LT(inner, outer);

    StartCapture();
    EXPECT_THROW(widget.Outer(0), std::runtime_error);
    EXPECT_EQ("Unknown Exception in GuardedWidget::Compute\nUnknown Exception in GuardedWidget::Outer\n",
              StopCapture());
}

TEST_F(MethodGuard, MessagesAreIndentedLikeAnyTrace)
{
    GuardedWidget widget;
    // One open context indents by one space. It is closed at the end so that later tests start
    // without indentation.
    VLog::StartLoggingContext("Guarded");
    StartCapture();
    EXPECT_THROW(widget.Compute(1), int);
    EXPECT_EQ(" Unknown Exception in GuardedWidget::Compute\n", StopCapture());
    VLog::EndLoggingContext();
}

} // namespace

} // namespace GuardTests_

// The program reaches the machine of its run only while an attachment holds it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "pc/machine.h"
#include "show/base/machine_access.h"

namespace {

TEST(MachineAttachment, HoldsForItsScopeAndLetsGoOnAnException) {
    pc::HostLink link;
    pc::Machine first(pc::Settings{}, link), second(pc::Settings{}, link);
    EXPECT_THROW(show::machine(), std::logic_error);
    {
        show::MachineAttachment outer(first);
        EXPECT_EQ(&show::machine(), &first);
        {
            show::MachineAttachment inner(second);
            EXPECT_EQ(&show::machine(), &second);
        }
        EXPECT_EQ(&show::machine(), &first);  // the earlier machine comes back
    }
    EXPECT_THROW(show::machine(), std::logic_error);

    // A run that ends by an exception other than the program's end.
    try {
        show::MachineAttachment attached(first);
        throw std::runtime_error("the host gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_THROW(show::machine(), std::logic_error);
}

}  // namespace

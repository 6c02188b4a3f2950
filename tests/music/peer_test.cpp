// A peer's module loader reads the file as a four-channel module of 19 orders.
#include <gtest/gtest.h>
#include <xmp.h>

#include "tests/music/module_file.h"

namespace {

TEST(PeerLoader, LibxmpLoadsFourChannelsAndNineteenOrders)
{
    auto& file = built_module();
    ASSERT_FALSE(file.empty());
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, file.data(), static_cast<long>(file.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    EXPECT_EQ(info.mod->chn, 4);
    EXPECT_EQ(info.mod->len, 19);
    EXPECT_EQ(info.mod->pat, 18);
    EXPECT_EQ(info.mod->smp, 31);
    xmp_release_module(context);
    xmp_free_context(context);
}

}  // namespace

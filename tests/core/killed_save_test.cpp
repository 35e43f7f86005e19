// The clean-up of what a killed save left in an image acts only on what the
// folder holds under the lock: names that changed since the load noted them
// are left as they are.
#include "core/killed_save.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/image_lock.hpp"
#include "support/image_fixture.hpp"

namespace {

using namespace kvxtest::image_names;

TEST_F(DiskImage, TheCleanUpRemovesATemporaryThatStillHoldsAKvxCom) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}, {"/KVXAB12C.TMP", sample(1)}});
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    ASSERT_EQ(name.killed.names, std::vector<std::string>{"/KVXAB12C.TMP"});
    std::optional<core::ImageLock> lock;
    ASSERT_EQ(core::lock_image(image, lock), std::nullopt);
    std::string said;
    ASSERT_EQ(core::clean_up_killed_save(name, said), std::nullopt);
    EXPECT_EQ(said, "kvxcfg: " + image + "::/KVX.COM: a save that was killed left KVXAB12C.TMP; removed it");
    EXPECT_EQ(kvxtest::list_image(image), std::vector<std::string>{"::/KVX.COM"});
}

// Between the load's look and the lock another program put a file of its
// own under the temporary's name: it is not removed.
TEST_F(DiskImage, TheCleanUpLeavesNamesThatChangedSinceTheLoad) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}, {"/KVXAB12C.TMP", sample(1)}});
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    ASSERT_EQ(name.killed.names.size(), 1u);
    kvxtest::tool_output({"mdel", "-i", image, "::/KVXAB12C.TMP"});
    const Bytes notes(300, 'n');
    kvxtest::put_file(image, "/KVXAB12C.TMP", notes);
    std::optional<core::ImageLock> lock;
    ASSERT_EQ(core::lock_image(image, lock), std::nullopt);
    std::string said;
    EXPECT_TRUE(kvxtest::is(core::clean_up_killed_save(name, said),
                            {ImageFault::write_failed, "kvxcfg: " + image +
                                                           "::/KVX.COM: the names a killed save left beside it have "
                                                           "changed since kvxcfg read them; nothing was touched"}));
    EXPECT_EQ(said, "");
    EXPECT_EQ(kvxtest::get_file(image, "/KVXAB12C.TMP"), notes);
}

}  // namespace

// The permissions of the temporary files: their owner's alone while they wait, and, once one
// takes a target's name, the permissions, owner and group of the file it replaces, or those of
// any new file (0666 less the umask). Windows has no such permissions.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/fixtures.h"

namespace {

#if !defined(_WIN32)

using c_path = std::unique_ptr<char, void (*)(void*)>;

// The permission bits of the file at path, or -1 when it cannot be looked at.
int mode_of(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Sets the umask for the life of the object, and read_creation_mask reads it; the one before
// comes back after.
class umask_set {
public:
    explicit umask_set(mode_t mask) : previous(umask(mask)) { platform::read_creation_mask(); }
    ~umask_set()
    {
        umask(previous);
        platform::read_creation_mask();
    }
    umask_set(const umask_set&) = delete;
    umask_set& operator=(const umask_set&) = delete;

private:
    mode_t previous;
};

// A temporary file beside target, holding one byte, closed; its path.
std::string closed_file_beside(const std::string& target)
{
    char* created = nullptr;
    std::FILE* file = platform::create_file_beside(target.c_str(), created);
    if (!file)
        return "";
    c_path owned(created, &std::free);
    std::fputc('x', file);
    std::fclose(file);
    return created;
}

// Made 0600 whatever the umask lets through: the copy of standard input in a shared folder is
// nobody else's to read while the run lasts.
TEST(file_modes, a_temporary_file_is_its_owners_alone)
{
    temp_dir dir;
    for (mode_t mask : {0000, 0022, 0077}) {
        SCOPED_TRACE(mask);
        umask_set set(mask);
        std::string path = closed_file_beside(dir.path("-"));
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(mode_of(path), 0600);
        EXPECT_EQ(platform::remove_file(path.c_str()), 1);
    }
}

// A file that replaces another takes its permissions, the set-ID bits too, whatever the umask;
// under a new name, those of any new file.
TEST(file_modes, a_replaced_file_keeps_its_permissions_and_a_new_one_follows_the_umask)
{
    temp_dir dir;
    umask_set set(0022);
    for (mode_t kept : {0600, 0640, 0444, 0755, 02750, 04700}) {
        SCOPED_TRACE(kept);
        std::string target = dir.write("old.wav", {'o'});
        ASSERT_EQ(chmod(target.c_str(), kept), 0);
        std::string path = closed_file_beside(target);
        ASSERT_EQ(platform::replace_file(path.c_str(), target.c_str()), 1);
        EXPECT_EQ(mode_of(target), static_cast<int>(kept));
        EXPECT_EQ(read_file(target), bytes{'x'});
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        std::remove(target.c_str());
    }
    for (mode_t mask : {0000, 0022, 0027, 0077}) {
        SCOPED_TRACE(mask);
        umask_set inner(mask);
        std::string target = dir.path("new.wav");
        std::string path = closed_file_beside(target);
        ASSERT_EQ(platform::replace_file(path.c_str(), target.c_str()), 1);
        EXPECT_EQ(mode_of(target), static_cast<int>(0666 & ~mask));
        std::remove(target.c_str());
    }
    EXPECT_TRUE(listing(dir.dir()).empty());
}

// A process that may give files away gives the new file the old one's owner and group, as an
// editor that writes a file anew does; only root may, here.
TEST(file_modes, a_replaced_file_keeps_its_owner_and_group_where_the_process_may_give_them)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may give a file to another user";
    temp_dir dir;
    std::string target = dir.write("old.wav", {'o'});
    ASSERT_EQ(chown(target.c_str(), 65534, 65533), 0);
    ASSERT_EQ(chmod(target.c_str(), 04640), 0);
    std::string path = closed_file_beside(target);
    ASSERT_EQ(platform::replace_file(path.c_str(), target.c_str()), 1);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65533u);
    // The change of owner clears the set-user-ID bit; the permissions are given after it.
    EXPECT_EQ(info.st_mode & 07777, 04640u);
}

#endif

} // namespace

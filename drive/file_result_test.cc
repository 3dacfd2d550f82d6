/*
 * Exercises FileResult the way callers use it: made from a plain value or a FileError, tested as a
 * condition, then read through *, ->, ValueOr or Error. Move-only values get cases of their own,
 * and the last test runs a table of errno values through HostFailure.
 */
#include "drive/file_result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace wordkit {
namespace {

TEST(FileResultTest, HoldsTheValueOnSuccess) {
  FileResult<int> result = 42;
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 42);
  *result = 7;
  EXPECT_EQ(*result, 7);
}

TEST(FileResultTest, HoldsTheErrorOnFailure) {
  const FileResult<int> result = FileError{kDosAccessDenied, 13};
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Error().dosError, kDosAccessDenied);
  EXPECT_EQ(result.Error().hostError, 13);
}

TEST(FileResultTest, ReachesMembersAndMovesOutWhatCannotBeCopied) {
  struct Named {
    int number = 0;
  };
  const FileResult<Named> named = Named{5};
  EXPECT_EQ(named->number, 5);
  FileResult<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  ASSERT_TRUE(owned);
  // std::move selects the && overload of operator*, which gives an rvalue to move from; through
  // the lvalue the unique_ptr would have to be copied, which does not compile.
  const std::unique_ptr<int> taken = *std::move(owned);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 3);
}

TEST(FileResultTest, ValueOrGivesTheFallbackOnlyAfterAFailure) {
  const FileResult<int> held = 4;
  const FileResult<int> failed = FileError{kDosFileNotFound, 2};
  EXPECT_EQ(held.ValueOr(9), 4);
  EXPECT_EQ(failed.ValueOr(9), 9);
  FileResult<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  // Needs the && overload of ValueOr for the same reason: the const& one copies the value it
  // holds.
  const std::unique_ptr<int> taken = std::move(owned).ValueOr(nullptr);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 3);
  FileResult<std::unique_ptr<int>> none = FileError{kDosAccessDenied, 13};
  EXPECT_EQ(std::move(none).ValueOr(nullptr), nullptr);
}

TEST(FileResultTest, WithoutAValueIsSuccessOrAnError) {
  // Default construction leaves the variant at index 0, its monostate, and index 0 is what counts
  // as success.
  const FileResult<> done;
  EXPECT_TRUE(done);
  const FileResult<> failed = FileError{kDosFileNotFound, 2};
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Error().dosError, kDosFileNotFound);
}

TEST(FileResultTest, AHostFailureCarriesTheMsDosNumberOfItsErrno) {
  const struct {
    int hostError;
    int dosError;
  } cases[] = {
      {ENOENT, kDosFileNotFound},     {ENOTDIR, kDosPathNotFound}, {ELOOP, kDosPathNotFound},
      {EMFILE, kDosTooManyOpenFiles}, {EACCES, kDosAccessDenied},  {EROFS, kDosAccessDenied},
      {EEXIST, kDosAccessDenied},     {EIO, kDosGeneralFailure},   {ENOSPC, kDosGeneralFailure},
  };
  // All cases share the same checks, so the errno is printed to tell which one failed.
  for (const auto& c : cases) {
    const FileError error = HostFailure(c.hostError);
    EXPECT_EQ(error.dosError, c.dosError) << c.hostError;
    EXPECT_EQ(error.hostError, c.hostError);
  }
}

}  // namespace
}  // namespace wordkit

#include "platform/filesync.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(FileSyncTest, SyncsTheFolderOfAFileAndReportsAFolderThatIsNotThere)
{
    const testsupport::TempDir temp;
    QFile file(temp.file("qmlaunch.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(platform::syncFolderOf(file.fileName()));
    // The folder counts, not the file: a file yet to be made is fine.
    EXPECT_TRUE(platform::syncFolderOf(temp.file("not yet written")));
    EXPECT_FALSE(platform::syncFolderOf(temp.file("no such folder/qmlaunch.dat")));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a folder of 20,000 subfolders in the drive tree, against a plain listing that stats
// the same entries, in the same run.
#include "platform/foldertree.h"
#include "platform/paths.h"
#include "trees/cdtree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int Subfolders = 20000;
constexpr int Rounds = 5;
// The tree's expand may take at most three times the plain listing; past that, main exits with 1.
constexpr double Limit = 3.0;

void MakeFolders(const QString& root)
{
    QDir dir(root);
    for (int i = 0; i < Subfolders; ++i) {
        // Some hidden, some with visible or only hidden subfolders of their own.
        const QString name = (i % 25 == 0 ? QStringLiteral(".hidden%1") : QStringLiteral("Folder %1")).arg(i);
        dir.mkdir(name);
        if (i % 10 == 0) dir.mkdir(name + QStringLiteral("/Sub"));
        if (i % 10 == 5) dir.mkdir(name + QStringLiteral("/.cache"));
    }
}

// readdir plus a stat of every entry: what any listing of the folder costs.
qint64 PlainListing(const QString& host, int& count)
{
    QElapsedTimer t;
    t.start();
    count = 0;
    const QByteArray path = QFile::encodeName(host);
    DIR* dir = ::opendir(path.constData());
    // Counts every directory, "." and ".." and hidden ones included, so the count is 20,002.
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) ++count;
    }
    ::closedir(dir);
    return t.nsecsElapsed();
}

qint64 ExpandInTree(QTreeWidget& tree, cDTree& cls, int& count)
{
    // Collapses the Big node first, so that each round times a full expand.
    QTreeWidgetItem* big = cls.NodeOfKey(QStringLiteral("D:\\Big\\"));
    big->setExpanded(false);
    QElapsedTimer t;
    t.start();
    big->setExpanded(true);
    // The expand's queued work is processed inside the timed span.
    QCoreApplication::processEvents();
    const qint64 ns = t.nsecsElapsed();
    count = big->childCount();
    Q_UNUSED(tree);
    return ns;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString big = temp.filePath(QStringLiteral("Big"));
    QDir().mkpath(big);
    MakeFolders(big);
    platform::SetDriveMap({{QStringLiteral("D:"), temp.path()}});

    QTreeWidget tree;
    tree.resize(300, 600);
    tree.show();
    cDTree cls;
    cls.SetTreeView(&tree);
    cls.Create();
    cls.SetPath(QStringLiteral("D:\\"));

    qint64 plainBest = std::numeric_limits<qint64>::max(), treeBest = plainBest;
    int plainCount = 0, treeCount = 0;
    // Both measures alternate within each round and keep their best of five.
    for (int round = 0; round < Rounds; ++round) {
        plainBest = std::min(plainBest, PlainListing(big, plainCount));
        treeBest = std::min(treeBest, ExpandInTree(tree, cls, treeCount));
    }
    qint64 readBest = std::numeric_limits<qint64>::max();
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer t;
        t.start();
        // Times only the platform call that reads the folder, apart from the tree.
        const auto folders = platform::ListSubfolders(QStringLiteral("D:\\Big\\"), true);
        readBest = std::min(readBest, t.nsecsElapsed());
    }
    std::printf("of which reading the folder and probing its subfolders: %.1f ms\n", readBest / 1e6);
    const double ratio = double(treeBest) / double(plainBest);
    std::printf("folder of %d subfolders (%d visible nodes): plain listing with stat %.1f ms, "
                "drive tree expand %.1f ms, ratio %.2f (limit %.1f)\n",
                plainCount, treeCount, plainBest / 1e6, treeBest / 1e6, ratio, Limit);
    // The exit code reports whether the expand stayed within Limit times the plain listing.
    return ratio <= Limit ? 0 : 1;
}

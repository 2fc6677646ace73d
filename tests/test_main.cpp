#include <QCoreApplication>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "imagefit.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    brevora::ImageLibrary library;
    // The fallback folder is the home folder: keep the user's own out of reach.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "imagefit.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    brevora::ImageLibrary library;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

# CMake generated Testfile for 
# Source directory: /work/main/src/platform/clips
# Build directory: /work/main/build/src/platform/clips
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.

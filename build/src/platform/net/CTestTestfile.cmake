# CMake generated Testfile for 
# Source directory: /work/main/src/platform/net
# Build directory: /work/main/build/src/platform/net
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.

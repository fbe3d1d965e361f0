# CMake generated Testfile for 
# Source directory: /work/main/src
# Build directory: /work/main/build/src
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("platform")
subdirs("config")
subdirs("shell")
subdirs("news")
subdirs("contact")
subdirs("ar")
subdirs("app")

# CMake generated Testfile for 
# Source directory: /work/main/src/platform
# Build directory: /work/main/build/src/platform
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("core")
subdirs("image")
subdirs("ui")
subdirs("anim")
subdirs("render")
subdirs("audio")
subdirs("clips")
subdirs("stats")
subdirs("system")
subdirs("net")
subdirs("mail")
subdirs("video")
subdirs("physics")
subdirs("tracking")
subdirs("gfx")

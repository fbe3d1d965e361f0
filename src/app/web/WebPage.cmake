# The browser build's page: velmora.html, .js, .wasm and the .data package of the files the
# app reads from its data folder (scenes, settings, content, the fonts). Videos, news and
# gallery pictures are fetched from the server like on a phone, so they stay out of it.
add_executable(velmora web/BrowserMain.cpp)
target_link_libraries(velmora PRIVATE velmora_app)
set_target_properties(velmora PROPERTIES SUFFIX ".html")
set(fonts /usr/share/fonts/truetype/dejavu)
# SDL's audio resumes the page's audio context on the first touch through these JS
# functions; their names begin with "$", which a build command cannot carry, so a file does.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/library-functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(velmora PRIVATE
  -sFETCH=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_BINARY_DIR}/library-functions.json
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sMINIFY_HTML=0 "SHELL:--shell-file ${CMAKE_CURRENT_SOURCE_DIR}/web/page.html"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/scenes@/scenes"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/config@/config"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/video"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/news"
  "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
set_property(TARGET velmora APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/page.html)

# The folder a server hosts: the page as index.html, and the files fetched at run time.
add_custom_command(TARGET velmora POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/site/content
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:velmora>/velmora.html ${CMAKE_BINARY_DIR}/site/index.html
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:velmora>/velmora.js $<TARGET_FILE_DIR:velmora>/velmora.wasm
          $<TARGET_FILE_DIR:velmora>/velmora.data ${CMAKE_BINARY_DIR}/site/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/content/video ${CMAKE_BINARY_DIR}/site/content/video
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/content/news ${CMAKE_BINARY_DIR}/site/content/news
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/content/gallery ${CMAKE_BINARY_DIR}/site/content/gallery
  VERBATIM)

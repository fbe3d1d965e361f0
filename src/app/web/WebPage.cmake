# The browser build's page: velmora.html, .js, .wasm, .worker.js (what each thread of its
# pool starts from) and the .data package of the files the menu reads from the app's data
# folder (scenes, settings, its content, the fonts). Videos,
# news and gallery pictures are fetched from the server like on a phone, and what only the
# AR view needs comes in a second package when it is first opened, so neither is in it.
# The fallback fonts (CJK, symbols) are left out, and the two DejaVu faces keep the
# scripts of the agency's markets (Latin, Greek, Cyrillic) with punctuation, currency and
# common symbols: 300 KB gzipped instead of 736 KB. Other characters are drawn as missing
# rather than make every visitor download 40 MB of fonts.
set(site ${CMAKE_BINARY_DIR}/site)  # the folder a server hosts
add_executable(velmora web/BrowserMain.cpp)
target_link_libraries(velmora PRIVATE velmora_app)
set_target_properties(velmora PROPERTIES SUFFIX ".html")
set(fonts ${CMAKE_CURRENT_BINARY_DIR}/fonts)
set(font_ranges U+0000-024F U+0300-036F U+0370-03FF U+0400-052F U+1E00-1EFF U+2000-206F U+20A0-20CF
                U+2100-218F U+2190-21FF U+2200-22FF U+2500-257F U+25A0-25FF U+2600-26FF U+FB00-FB06 U+FFFD)
string(JOIN "," font_ranges ${font_ranges})
set(font_files "")
foreach(face DejaVuSans DejaVuSans-Bold)
  add_custom_command(
    OUTPUT ${fonts}/${face}.ttf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fonts}
    COMMAND /usr/bin/python3 -m fontTools.subset /usr/share/fonts/truetype/dejavu/${face}.ttf
            --unicodes=${font_ranges} --layout-features=* --drop-tables+=FFTM --output-file=${fonts}/${face}.ttf
    DEPENDS /usr/share/fonts/truetype/dejavu/${face}.ttf
    VERBATIM)
  list(APPEND font_files ${fonts}/${face}.ttf)
endforeach()
add_custom_target(velmora_web_fonts DEPENDS ${font_files})
add_dependencies(velmora velmora_web_fonts)
set_property(TARGET velmora APPEND PROPERTY LINK_DEPENDS ${font_files})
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
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/gallery"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/VelmoraAR"
  "SHELL:--exclude-file */make-*"
  "SHELL:--exclude-file *.svg"
  "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
set_property(TARGET velmora APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/page.html)

# The AR view's content: ar-content.data (the files end to end) and ar-content.json (where
# each starts and ends), fetched by the page when the AR view first opens.
set(ar_content_dirs targets ar coaster models)
set(ar_content_args "")
set(ar_content_files "")
foreach(dir ${ar_content_dirs})
  target_link_options(velmora PRIVATE "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/${dir}")
  list(APPEND ar_content_args --preload ${CMAKE_SOURCE_DIR}/content/${dir}@/content/${dir})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/${dir}/*)
  list(APPEND ar_content_files ${files})
endforeach()
set(site ${site})
add_custom_command(
  OUTPUT ${site}/ar-content.data ${site}/ar-content.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
  COMMAND ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager ${site}/ar-content.data ${ar_content_args}
          --exclude "*/make-*" --separate-metadata --js-output=${CMAKE_CURRENT_BINARY_DIR}/ar-content.js
  COMMAND ${CMAKE_COMMAND} -E rename ${CMAKE_CURRENT_BINARY_DIR}/ar-content.js.metadata ${site}/ar-content.json
  DEPENDS ${ar_content_files}
  VERBATIM)
add_custom_target(velmora_ar_content ALL DEPENDS ${site}/ar-content.data ${site}/ar-content.json)

# What a phone shows for the page on its home screen and in its task list: the icon drawn
# from one SVG at the sizes phones ask for, and the manifest that names the app.
set(icon_files ${site}/icon.svg ${site}/manifest.webmanifest)
foreach(size 180 192 512)
  add_custom_command(
    OUTPUT ${site}/icon-${size}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
    COMMAND rsvg-convert -w ${size} -h ${size} ${CMAKE_CURRENT_SOURCE_DIR}/web/icon.svg -o ${site}/icon-${size}.png
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/icon.svg
    VERBATIM)
  list(APPEND icon_files ${site}/icon-${size}.png)
endforeach()
foreach(file icon.svg manifest.webmanifest)
  add_custom_command(
    OUTPUT ${site}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/${file} ${site}/${file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/${file}
    VERBATIM)
endforeach()
add_custom_target(velmora_web_icons ALL DEPENDS ${icon_files})

# The folder a server hosts: the page as index.html, and the files fetched at run time.
add_custom_command(TARGET velmora POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/content
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:velmora>/velmora.html ${site}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:velmora>/velmora.js $<TARGET_FILE_DIR:velmora>/velmora.wasm
          $<TARGET_FILE_DIR:velmora>/velmora.worker.js $<TARGET_FILE_DIR:velmora>/velmora.data ${site}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/content/video ${site}/content/video
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/content/news ${site}/content/news
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/content/gallery ${site}/content/gallery
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/content/VelmoraAR/TriggerPack.pdf ${site}/VelmoraAR/TriggerPack.pdf
  VERBATIM)

# The page's service worker, made after everything it keeps so that its build id follows
# them (src/app/web/sw.js.in).
add_custom_target(velmora_web_service_worker ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/web/sw.js.in
          -P ${CMAKE_CURRENT_SOURCE_DIR}/web/ServiceWorker.cmake
  VERBATIM)
add_dependencies(velmora_web_service_worker velmora velmora_ar_content velmora_web_icons)

# Writes the site's sw.js with a build id made from the files it keeps, so that each new
# build gets a new cache. Run as: cmake -DSITE=DIR -DTEMPLATE=sw.js.in -P ServiceWorker.cmake
set(id "")
foreach(file index.html velmora.js velmora.wasm velmora.worker.js velmora.data ar-content.data ar-content.json)
  if(EXISTS ${SITE}/${file})
    file(SHA256 ${SITE}/${file} hash)
    string(APPEND id ${hash})
  endif()
endforeach()
string(SHA256 id "${id}")
string(SUBSTRING ${id} 0 16 BUILD_ID)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)

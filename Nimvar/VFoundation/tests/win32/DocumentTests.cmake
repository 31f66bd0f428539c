# The foundation's document tests, the same sources as the native program's,
# built into the Windows test program: there they read and write through the
# XmlLite back end. The TinyXML back end's own tests (its parser's nesting
# and its pinned tables) stay native; XmlLiteTests holds the Windows back end
# to the same tables. The fuzz targets' document inputs and the factory
# skins written again are held to the results Linux gives.
set(VFOUNDATION_DOCUMENT_TESTS
    BufferBitFloatTests.cpp
    ColourXmlTests.cpp
    DateEventTests.cpp
    DictionaryTests.cpp
    FilesInfoTests.cpp
    GeometrySerializationTests.cpp
    GraphTests.cpp
    LibraryStartupTests.cpp
    ValueSerializationTests.cpp
    XmlAttributeTests.cpp
    XmlDocumentTests.cpp
    XmlFilePathTests.cpp
    XmlFuzzInputTests.cpp
    XmlObjectTests.cpp
    XmlSkinCopyTests.cpp)
list(TRANSFORM VFOUNDATION_DOCUMENT_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/../)
target_sources(VFoundationWin32Tests PRIVATE ${VFOUNDATION_DOCUMENT_TESTS})
# The decimal-comma locale scope.
target_include_directories(VFoundationWin32Tests PRIVATE ${PROJECT_SOURCE_DIR}/Nimvar/testsupport)

// Quillvane tests: the catalog of the documented example disk WORK in drive c.
#pragma once

namespace qv::test {

// CR LF after every line, as a scan writes it.
inline constexpr const char* kWorkCatalog = "C:\\autoexec.bat\r\n"
                                            "C:\\docs\\\r\n"
                                            "C:\\docs\\letter.txt\r\n"
                                            "C:\\docs\\old.zip\\\r\n"
                                            "C:\\docs\\old.zip\\2019\\jan\\\r\n"
                                            "C:\\docs\\old.zip\\2019\\\r\n"
                                            "C:\\docs\\old.zip\\2019\\jan\\notes.txt\r\n"
                                            "C:\\docs\\old.zip\\readme.txt\r\n"
                                            "C:\\docs\\setup.cab\\\r\n"
                                            "C:\\games\\\r\n"
                                            "C:\\backup.r00\\\r\n"
                                            "C:\\backup.r00\\photo.jpg\r\n";

} // namespace qv::test

# Build-time settings of the program: hosts, addresses and contact details.
# A packager overrides any of them with -DNAME=value; they end up in one
# generated header that src/shared/Settings.cpp reads.
macro(melvaro_setting name value doc)
  set(${name} "${value}" CACHE STRING "${doc}")
endmacro()

# Outside music services (host, optionally with :port)
melvaro_setting(MELVARO_HOST_KUGOU      "web.kugou.com"     "酷狗 web host")
melvaro_setting(MELVARO_HOST_QQMUSIC    "music.qq.com"      "QQ音乐 music site host")
melvaro_setting(MELVARO_HOST_QQPLAYER   "y.qq.com"          "QQ音乐 player host")
melvaro_setting(MELVARO_HOST_TTDONGTING "www.dongting.com"  "天天动听 web host")
melvaro_setting(MELVARO_HOST_BAIDUFM    "fm.baidu.com"      "百度随心听 FM host")
melvaro_setting(MELVARO_HOST_DUOMI      "app.duomiyy.com"   "多米 application host")
melvaro_setting(MELVARO_HOST_KUWO       "player.kuwo.cn"    "酷我 player host")
melvaro_setting(MELVARO_HOST_YINYUETAI  "www.yinyuetai.com" "音悦台 web host")
melvaro_setting(MELVARO_HOST_DOUBANFM   "douban.fm"         "豆瓣FM host")
melvaro_setting(MELVARO_HOST_YITING     "www.1ting.com"     "一听 web host")
melvaro_setting(MELVARO_HOST_LYRICS     "mp3.baidu.com"     "百度 MP3 lyrics search host")

# The maker
melvaro_setting(MELVARO_HOST_MAKER      "www.melvaro.example"    "the maker's web site host")
melvaro_setting(MELVARO_HOST_GROUPJOIN  "shang.qq.com"           "QQ group-join host")
melvaro_setting(MELVARO_GROUP_KEY
  "3f1c9a7be20d4c58a6e1f0b27d93c4e5a8b61d07f2e94c3ba5d80e6f1c27b948"
  "group join key, 64 lower-case hex digits")
melvaro_setting(MELVARO_GROUP_NUMBER    "300145278"              "users' chat group number")
melvaro_setting(MELVARO_CONTACT_EMAIL   "contact@melvaro.example" "contact e-mail address (about box)")
melvaro_setting(MELVARO_BUG_EMAIL       "bugs@melvaro.example"   "bug-report e-mail address (Settings page)")
melvaro_setting(MELVARO_UPDATE_HOST     "www.melvaro.example"    "update server host (UpdateHost)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/melvaro/BuildSettings.h @ONLY)

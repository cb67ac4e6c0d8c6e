// Self-extractor stubs: the archive begins exactly at the offset. Walked in
// this order, which is not sorted by offset; entries 1 and 2 only lend their
// labels to the ARJ and RAR searches. An offset of 0 ends the table.
#include "catalogue/catalogue.h"

namespace velm {

const sfx_stub sfx_stubs[] = {
    {0, "", ' '},
    {1, "[ARJ      ]", 'r'},
    {1, "[RAR      ]", 'q'},
    {1260, "[LHARC112 ]", 'l'},
    {1263, "[LHARC113C]", 'l'},
    {1290, "[LHARC10  ]", 'l'},
    {1292, "[LHARC?2  ]", 'l'},
    {1295, "[LHARC113 ]", 'l'},
    {1322, "[LHARC10  ]", 'l'},
    {1635, "[LHA205-S ]", 'l'},
    {1636, "[LHA211-S ]", 'l'},
    {1637, "[LHA210-S ]", 'l'},
    {1839, "[LHARC112 ]", 'l'},
    {1870, "[LHARC113C]", 'l'},
    {1871, "[LHARC?1  ]", 'l'},
    {1944, "[LHA205-L ]", 'l'},
    {1945, "[LHA211-L ]", 'l'},
    {1946, "[LHA210-L ]", 'l'},
    {2934, "[ZIP110-M ]", 'z'},
    {3002, "[ZIP204-S ]", 'z'},
    {6744, "[PAK16    ]", 'k'},
    {6867, "[PAK250   ]", 'k'},
    {7716, "[ARC6     ]", 'a'},
    {7746, "[ARC5     ]", 'a'},
    {8601, "[PAK21    ]", 'k'},
    {9758, "[PKARC35  ]", 'a'},
    {12022, "[ZIP110-S ]", 'z'},
    {12784, "[ZIP110   ]", 'z'},
    {13138, "[PKPAK361 ]", 'a'},
    {13474, "[SQZ1082s ]", 's'},
    {15198, "[ZIP92    ]", 'z'},
    {15348, "[ZIP204g  ]", 'z'},
    {15349, "[ZIP204g  ]", 'z'},
    {15360, "[ZIP204g  ]", 'z'},
    {15480, "[ZIP90    ]", 'z'},
    {15512, "[ZIP101   ]", 'z'},
    {15563, "[ZIP204c  ]", 'z'},
    {15769, "[ZIP204g  ]", 'z'},
    {15770, "[ZIP204e  ]", 'z'},
    {22785, "[ZIP204e  ]", 'z'},
    {20624, "[SQZ1082l ]", 's'},
    {28374, "[ZIP-FAM  ]", 'z'},
    {37216, "[DYNAZIP  ]", 'z'},
    {9882, "[WINZIP   ]", 'z'},
    {0, "", ' '},
};
const int sfx_stub_count = sizeof sfx_stubs / sizeof sfx_stubs[0];
const sfx_stub host_zip_sfx = {0, "[ZIP-ELF  ]", 'z'};
const int host_zip_sfx_index = sfx_stub_count;

}  // namespace velm

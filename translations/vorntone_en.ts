<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>HostSkin</name>
    <message>
        <source>加载皮肤失败!</source>
        <translation>Could not load the skin!</translation>
    </message>
    <message>
        <source>出错啦</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>ServiceLanguage</name>
    <message>
        <source>zh</source>
        <comment>language code sent to the ring service (lang=): zh or en, nothing else</comment>
        <translation>en</translation>
    </message>
</context>
<context>
    <name>SongKinds</name>
    <message>
        <source>所有音频文件|</source>
        <translation>All audio files|</translation>
    </message>
    <message>
        <source>|所有文件|*.*|AAC音乐文件(*.aac;*.aa)|*.aac;*.aa|AC3音乐文件(*.ac3;*.a52)|*.ac3;*.a52|AIFF音乐文件(*.aif;*.aifc;*.aiff)|*.aif;*.aifc;*.aiff|APE无损音频文件(*.ape)|*.ape|AU音乐文件(*.au;*.snd)|*.au;*.snd|CUE音频索引文件(*.cue)|*.cue|CD音轨文件(*.cda)|*.cda|DTS音乐文件(*.dts;*.dtswav)|*.dts;*.dtswav|FLAC无损音频文件(*.flac;*.fla)|*.flac;*.fla|ZTM音乐文件(*.ztm)|*.ztm|ZTL动感歌词文件(*.ztl)|*.ztl|MIDI文件(*.mid;*.midi;*.rmi)|*.mid;*.midi;*.rmi|MP3音乐文件(*.mp3)|*.mp3|MP4音乐文件(*.m4a;*.mp4)|*.m4a;*.mp4|Musepack音乐文件(*.mpc;*.mp+)|*.mpc;*.mp+|OGG音乐文件(*.ogg)|*.ogg|Wave音乐文件(*.wav)|*.wav|Window Media音乐文件(*.wma)|*.wma|其他音频文件(*.opus;*.wv;*.tta;*.mka;*.webm;*.caf;*.amr;*.m3u8)|*.opus;*.wv;*.tta;*.mka;*.webm;*.caf;*.amr;*.m3u8|</source>
        <translation>|All files|*.*|AAC music (*.aac;*.aa)|*.aac;*.aa|AC3 music (*.ac3;*.a52)|*.ac3;*.a52|AIFF music (*.aif;*.aifc;*.aiff)|*.aif;*.aifc;*.aiff|APE lossless audio (*.ape)|*.ape|AU music (*.au;*.snd)|*.au;*.snd|CUE audio index (*.cue)|*.cue|CD tracks (*.cda)|*.cda|DTS music (*.dts;*.dtswav)|*.dts;*.dtswav|FLAC lossless audio (*.flac;*.fla)|*.flac;*.fla|ZTM music (*.ztm)|*.ztm|ZTL karaoke lyrics (*.ztl)|*.ztl|MIDI files (*.mid;*.midi;*.rmi)|*.mid;*.midi;*.rmi|MP3 music (*.mp3)|*.mp3|MP4 music (*.m4a;*.mp4)|*.m4a;*.mp4|Musepack music (*.mpc;*.mp+)|*.mpc;*.mp+|OGG music (*.ogg)|*.ogg|Wave music (*.wav)|*.wav|Windows Media music (*.wma)|*.wma|Other audio files (*.opus;*.wv;*.tta;*.mka;*.webm;*.caf;*.amr;*.m3u8)|*.opus;*.wv;*.tta;*.mka;*.webm;*.caf;*.amr;*.m3u8|</translation>
    </message>
</context>
<context>
    <name>TCheckForm</name>
    <message>
        <source>请输入移动手机号</source>
        <translation>Mobile number</translation>
    </message>
    <message>
        <source>不分大小写</source>
        <translation>Not case-sensitive</translation>
    </message>
    <message>
        <source>请输入您的手机号码,开始上传</source>
        <translation>Enter your mobile number to start the upload</translation>
    </message>
    <message>
        <source>手机号码</source>
        <translation>Mobile</translation>
    </message>
    <message>
        <source>验证码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>看不清,换一张</source>
        <translation>Another code</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>输入的手机号码不正确</source>
        <translation>The mobile number is not valid</translation>
    </message>
    <message>
        <source>输入的验证码不正确</source>
        <translation>The code is not correct</translation>
    </message>
    <message>
        <source>输入的手机号码不是移动的</source>
        <translation>The number is not a China Mobile number</translation>
    </message>
    <message>
        <source>验证码图片</source>
        <translation>Verification code picture</translation>
    </message>
</context>
<context>
    <name>TQelAccessible</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭窗口</source>
        <translation>Close the window</translation>
    </message>
    <message>
        <source>起点</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>终点</source>
        <translation>End</translation>
    </message>
    <message>
        <source>播放位置</source>
        <translation>Play position</translation>
    </message>
    <message>
        <source>左右方向键移动 0.1 秒，加 Shift 移动 1 秒，Home/End 到两端</source>
        <translation>Left and Right arrows move 0.1 s, with Shift 1 s; Home/End go to the ends</translation>
    </message>
    <message>
        <source>%1 %2，%3 %4</source>
        <translation>%1 %2, %3 %4</translation>
    </message>
</context>
<context>
    <name>TQelPanel</name>
    <message>
        <source>Image</source>
        <comment>skin attribute naming the panel&apos;s picture with captions in this language: ImageEn</comment>
        <translation>ImageEn</translation>
    </message>
</context>
<context>
    <name>TRingMainControls</name>
    <message>
        <source>添加歌曲</source>
        <translation>Add song</translation>
    </message>
    <message>
        <source>播放歌曲</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>保存铃声</source>
        <translation>Save ring</translation>
    </message>
    <message>
        <source>搜索铃声</source>
        <translation>Search rings</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>换一首</source>
        <translation>Another</translation>
    </message>
    <message>
        <source>试听其他人制作的铃声</source>
        <translation>Rings others made</translation>
    </message>
    <message>
        <source>（铃声大小不得超过1M）</source>
        <translation>(a ring may not exceed 1 MB)</translation>
    </message>
    <message>
        <source>设置起点</source>
        <translation>Set start</translation>
    </message>
    <message>
        <source>设置终点</source>
        <translation>Set end</translation>
    </message>
    <message>
        <source>试听铃声</source>
        <translation>Preview ring</translation>
    </message>
    <message>
        <source>推荐片段</source>
        <translation>Suggest section</translation>
    </message>
    <message>
        <source> 曲首淡入</source>
        <translation> Fade in</translation>
    </message>
    <message>
        <source> 曲尾淡出</source>
        <translation> Fade out</translation>
    </message>
    <message>
        <source>铃声质量：</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>单声道</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>双声道</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>原始</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>0.5倍</source>
        <translation>×0.5</translation>
    </message>
    <message>
        <source>1.0倍</source>
        <translation>×1.0</translation>
    </message>
    <message>
        <source>1.5倍</source>
        <translation>×1.5</translation>
    </message>
    <message>
        <source>2.0倍</source>
        <translation>×2.0</translation>
    </message>
    <message>
        <source>标准响度</source>
        <translation>Even loudness</translation>
    </message>
    <message>
        <source> 循环无缝</source>
        <translation> Seamless loop</translation>
    </message>
    <message>
        <source>保存并发送到手机</source>
        <translation>Save and send to phone</translation>
    </message>
    <message>
        <source>保存到本地</source>
        <translation>Save to this computer</translation>
    </message>
    <message>
        <source>保存到个人空间</source>
        <translation>Save to my space</translation>
    </message>
    <message>
        <source>未截取</source>
        <translation>No section</translation>
    </message>
    <message>
        <source>未读取</source>
        <translation>No song</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>一般</source>
        <translation>Fair</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>很好</source>
        <translation>Very good</translation>
    </message>
    <message>
        <source>输入歌曲名或歌手</source>
        <translation>Song or singer</translation>
    </message>
    <message>
        <source>时长 %1(iPhone 须短于30秒)，大小</source>
        <translation>Length %1 (iPhone: under 30 s), size</translation>
    </message>
    <message>
        <source>时长 %1，大小</source>
        <translation>Length %1, size</translation>
    </message>
    <message>
        <source>双</source>
        <translation>stereo</translation>
    </message>
    <message>
        <source>单</source>
        <translation>mono</translation>
    </message>
    <message>
        <source>%1，%2声道，%3Hz，</source>
        <translation>%1, %2, %3 Hz,</translation>
    </message>
    <message>
        <source>打开文件失败！</source>
        <translation>Could not open the file!</translation>
    </message>
    <message>
        <source>精品推荐</source>
        <translation>Top picks</translation>
    </message>
    <message>
        <source>铃声淘不尽</source>
        <translation>Browse rings</translation>
    </message>
    <message>
        <source>%1KB，%2 LUFS</source>
        <translation>%1 KB, %2 LUFS</translation>
    </message>
    <message>
        <source> 对齐节拍</source>
        <translation> Snap to beat</translation>
    </message>
    <message>
        <source>铃声结尾与开头无缝衔接，循环播放时没有停顿和咔嗒声</source>
        <translation>The ring's end joins its start: played over and over, it has no gap and no click</translation>
    </message>
    <message>
        <source>循环无缝时不淡入淡出</source>
        <translation>No fades while the loop is seamless</translation>
    </message>
    <message>
        <source>（iPhone 须短于30秒，大小不得超过1M）</source>
        <translation>(iPhone: under 30 s; at most 1 MB)</translation>
    </message>
    <message>
        <source>（iPhone 须短于30秒）</source>
        <translation>(iPhone: under 30 s)</translation>
    </message>
    <message>
        <source>添加歌曲 (Ctrl+O)</source>
        <translation>Add song (Ctrl+O)</translation>
    </message>
    <message>
        <source>换一首歌曲 (Ctrl+O)</source>
        <translation>Choose another song (Ctrl+O)</translation>
    </message>
    <message>
        <source>播放/暂停 (空格)</source>
        <translation>Play/Pause (Space)</translation>
    </message>
    <message>
        <source>保存铃声 (Ctrl+S 保存到本地)</source>
        <translation>Save ring (Ctrl+S saves to this computer)</translation>
    </message>
    <message>
        <source>输入歌曲名或歌手 (Ctrl+F)</source>
        <translation>Type a song or singer (Ctrl+F)</translation>
    </message>
    <message>
        <source>搜索铃声 (Ctrl+F 到搜索框)</source>
        <translation>Search rings (Ctrl+F goes to the search box)</translation>
    </message>
    <message>
        <source>帮助 (F1)</source>
        <translation>Help (F1)</translation>
    </message>
    <message>
        <source>在播放位置设置起点 (I)</source>
        <translation>Set the start at the play position (I)</translation>
    </message>
    <message>
        <source>在播放位置设置终点 (O)</source>
        <translation>Set the end at the play position (O)</translation>
    </message>
    <message>
        <source>试听铃声 (P)</source>
        <translation>Preview ring (P)</translation>
    </message>
    <message>
        <source>保存并发送到手机 (Ctrl+Shift+S)</source>
        <translation>Save and send to phone (Ctrl+Shift+S)</translation>
    </message>
    <message>
        <source>Tab 在起点、终点、播放位置之间切换；←/→ 移动 0.1 秒，Shift+←/→ 移动 1 秒，Home/End 到两端</source>
        <translation>Tab moves between start, end and play position; ←/→ move 0.1 s, Shift+←/→ 1 s, Home/End go to the ends</translation>
    </message>
    <message>
        <source>搜索歌曲名或歌手</source>
        <translation>Search by song or singer</translation>
    </message>
    <message>
        <source>铃声片段</source>
        <translation>Ring section</translation>
    </message>
    <message>
        <source>起点分钟</source>
        <translation>Start minutes</translation>
    </message>
    <message>
        <source>起点秒</source>
        <translation>Start seconds</translation>
    </message>
    <message>
        <source>终点分钟</source>
        <translation>End minutes</translation>
    </message>
    <message>
        <source>终点秒</source>
        <translation>End seconds</translation>
    </message>
    <message>
        <source>播放时间</source>
        <translation>Play time</translation>
    </message>
    <message>
        <source>淡入毫秒数</source>
        <translation>Fade-in milliseconds</translation>
    </message>
    <message>
        <source>淡出毫秒数</source>
        <translation>Fade-out milliseconds</translation>
    </message>
    <message>
        <source>铃声格式</source>
        <translation>Ring format</translation>
    </message>
    <message>
        <source>声道</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>侧栏</source>
        <translation>Side panel</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>时长 %1，大小 %2</source>
        <translation>Length %1, size %2</translation>
    </message>
</context>
<context>
    <name>TRingSaveFlow</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>没有打开文件或者音频文件不能被识别！</source>
        <translation>No song is open, or the audio file cannot be recognised!</translation>
    </message>
    <message>
        <source>截取段错误，请在播放的过程中重新标记结束点。</source>
        <translation>The section is wrong; please mark the end point again while the song plays.</translation>
    </message>
    <message>
        <source>铃声源文件正在编辑使用中，无法替换！<byte value="xd"/>
如需保存铃声，请重新选择保存路径和文件名。</source>
        <translation>The ring's source song is in use and cannot be replaced!<byte value="xd"/>
To save the ring, choose another folder or file name.</translation>
    </message>
    <message>
        <source>保存成功，铃声输出的路径为%1。</source>
        <translation>Saved. The ring is at %1.</translation>
    </message>
    <message>
        <source>铃声没有保存到%1。<byte value="xd"/>
原因：%2</source>
        <translation>The ring was not saved to %1.<byte value="xd"/>
Reason: %2</translation>
    </message>
    <message>
        <source>铃声源文件%1已无法读取（可能已被删除、移动或损坏），铃声没有保存。<byte value="xd"/>
请重新打开歌曲。</source>
        <translation>The song %1 can no longer be read (it may have been deleted, moved or damaged); the ring was not saved.<byte value="xd"/>
Please open the song again.</translation>
    </message>
    <message>
        <source>iPhone 只把短于30秒的 M4R 文件当作铃声，请缩短截取段。</source>
        <translation>An iPhone only takes M4R files shorter than 30 seconds as rings; please shorten the section.</translation>
    </message>
    <message>
        <source>波形文件(*.wav)|*.wav</source>
        <translation>Wave files (*.wav)|*.wav</translation>
    </message>
    <message>
        <source>iPhone 铃声(*.m4r)|*.m4r</source>
        <translation>iPhone rings (*.m4r)|*.m4r</translation>
    </message>
    <message>
        <source>Ogg 音乐文件(*.ogg)|*.ogg</source>
        <translation>Ogg music (*.ogg)|*.ogg</translation>
    </message>
    <message>
        <source>MP3音乐文件(*.mp3)|*.mp3</source>
        <translation>MP3 music (*.mp3)|*.mp3</translation>
    </message>
    <message>
        <source>%1已存在。要替换它吗？</source>
        <translation>%1 already exists. Replace it?</translation>
    </message>
    <message>
        <source>无法在桌面创建快捷方式：%1</source>
        <translation>Could not create a shortcut on the desktop: %1</translation>
    </message>
    <message>
        <source>桌面</source>
        <translation>desktop</translation>
    </message>
    <message>
        <source>铃声源文件%1已无法读取（可能已被删除、移动或损坏）%2。<byte value="xd"/>
请重新打开歌曲。</source>
        <translation>The song %1 can no longer be read (it may have been deleted, moved or damaged)%2.<byte value="xd"/>
Please open the song again.</translation>
    </message>
    <message>
        <source>，铃声没有保存</source>
        <translation>; the ring was not saved</translation>
    </message>
</context>
<context>
    <name>TRingSendFlow</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>上传的铃声超过了1.0M，因为移动流量的限制，请重新制作!</source>
        <translation>The ring to upload is over 1.0 MB, more than a mobile connection may carry; please make it again!</translation>
    </message>
</context>
<context>
    <name>TSkinManager</name>
    <message>
        <source>皮肤包“%1”中的文件“%2”已损坏，无法加载这个皮肤。</source>
        <translation>The file “%2” in the skin package “%1” is damaged; the skin cannot be loaded.</translation>
    </message>
    <message>
        <source>无法读取皮肤包“%1”中的文件“%2”，无法加载这个皮肤。</source>
        <translation>The file “%2” in the skin package “%1” cannot be read; the skin cannot be loaded.</translation>
    </message>
    <message>
        <source>无法读取皮肤包“%1”，无法加载这个皮肤。</source>
        <translation>The skin package “%1” cannot be read; the skin cannot be loaded.</translation>
    </message>
    <message>
        <source>皮肤包“%1”中没有文件“%2”，无法加载这个皮肤。</source>
        <translation>The skin package “%1” has no file “%2”; the skin cannot be loaded.</translation>
    </message>
    <message>
        <source>皮肤包“%1”中的文件“%2”超过 %3 MB，无法加载这个皮肤。</source>
        <translation>The file “%2” in the skin package “%1” is over %3 MB; the skin cannot be loaded.</translation>
    </message>
    <message>
        <source>皮肤包“%1”中的文件“%2”第 %3 行不是正确的 XML，无法加载这个皮肤。</source>
        <translation>Line %3 of the file “%2” in the skin package “%1” is not valid XML; the skin cannot be loaded.</translation>
    </message>
</context>
<context>
    <name>TWebBrowser</name>
    <message>
        <source>页面打开失败</source>
        <translation>The page could not be opened</translation>
    </message>
    <message>
        <source>服务器返回错误 %1。</source>
        <translation>The server answered with error %1.</translation>
    </message>
    <message>
        <source>服务器长时间没有响应。</source>
        <translation>The server has not answered for too long.</translation>
    </message>
</context>
<context>
    <name>TfmRing</name>
    <message>
        <source>正在加载...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>暂无数据</source>
        <translation>Nothing here yet</translation>
    </message>
    <message>
        <source>加载失败！</source>
        <translation>Could not load!</translation>
    </message>
    <message>
        <source>按回车打开这首铃声的页面</source>
        <translation>Press Enter to open this ring&apos;s page</translation>
    </message>
</context>
<context>
    <name>TfrmExportProgress</name>
    <message>
        <source>保存铃声到本地进度</source>
        <translation>Saving the ring</translation>
    </message>
    <message>
        <source>进度：</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>正在保存铃声......</source>
        <translation>Saving the ring......</translation>
    </message>
    <message>
        <source>取  消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确  定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>铃声保存成功！</source>
        <translation>The ring is saved!</translation>
    </message>
    <message>
        <source>保存铃声失败，请重新制作！<byte value="xd"/><byte value="xd"/>可能原因:<byte value="xd"/>  1.编码失败;<byte value="xd"/>  2.保存文件名含有非GB2312字符;<byte value="xd"/>  3.文件正在被其他人或程序使用;<byte value="xd"/>......</source>
        <translation>The ring could not be saved; please make it again!<byte value="xd"/><byte value="xd"/>Possible reasons:<byte value="xd"/>  1. encoding failed;<byte value="xd"/>  2. the file name has characters outside GB2312;<byte value="xd"/>  3. the file is in use by someone or another program;<byte value="xd"/>......</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>TfrmMobileRing</name>
    <message>
        <source>Vorn手机铃声</source>
        <translation>Vorn phone rings</translation>
    </message>
</context>
<context>
    <name>TfrmRingMain</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>每次只能打开一个文件，请重新操作！</source>
        <translation>Only one file can be opened at a time; please try again!</translation>
    </message>
</context>
<context>
    <name>TfrmSendToMobile</name>
    <message>
        <source>铃声上传进度</source>
        <translation>Uploading the ring</translation>
    </message>
    <message>
        <source>进度：</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>正在上传铃声......</source>
        <translation>Uploading the ring......</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确  定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>铃声上传成功！</source>
        <translation>The ring is uploaded!</translation>
    </message>
    <message>
        <source>铃声上传失败！</source>
        <translation>The ring could not be uploaded!</translation>
    </message>
    <message>
        <source>铃声文件%1无法读取。</source>
        <translation>The ring file %1 cannot be read.</translation>
    </message>
    <message>
        <source>没有设置铃声服务的地址（optionv5.ini 的 UpLoad）。</source>
        <translation>No ring service address is set (UpLoad in optionv5.ini).</translation>
    </message>
    <message>
        <source>无法连接铃声服务：%1</source>
        <translation>Cannot reach the ring service: %1</translation>
    </message>
    <message>
        <source>铃声太大，铃声服务不收</source>
        <translation>the ring is too big for the ring service</translation>
    </message>
    <message>
        <source>铃声服务不收这种格式的铃声</source>
        <translation>the ring service does not take rings of this format</translation>
    </message>
    <message>
        <source>铃声服务的回答无法读取</source>
        <translation>the ring service's answer cannot be read</translation>
    </message>
    <message>
        <source>铃声服务拒绝了上传</source>
        <translation>the ring service refused the upload</translation>
    </message>
    <message>
        <source>%1（%2）：%3</source>
        <translation>%1 (%2): %3</translation>
    </message>
    <message>
        <source>%1（%2）。</source>
        <translation>%1 (%2).</translation>
    </message>
</context>
</TS>

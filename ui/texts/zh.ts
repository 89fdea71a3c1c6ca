// The Simplified Chinese text table, the same shape as the English one.
import { R2_API_TOKENS_PAGE, R2_STORAGE_DOMAIN } from '../state/r2';
import type { Texts } from './en';

const guide = `# Cloudflare R2 配置指南

## 连接设置

1. 找到 Cloudflare R2 的 S3 API 地址：
   - 在 Cloudflare 控制台中打开存储桶的设置页面
   - 在 "Bucket Details" 下找到 "S3 API" 部分
   - 复制 S3 API 地址，其格式如下：
     \`\`\`
     https://[accountId]${R2_STORAGE_DOMAIN}/[bucketName]
     \`\`\`
     \`Bucket Name\` 和 \`Account ID\` 会自动从该地址中提取。
2. 按以下步骤创建 API 令牌：
   - 前往 R2 API 令牌页面：${R2_API_TOKENS_PAGE}
   - 创建一个至少具有 "Object Read & Write"（对象读写）权限的令牌
   - 将其 "Access Key ID" 复制到 "Access Key" 字段
   - 将其 "Secret Access Key" 复制到 "Secret Key" 字段
3. （可选）填写存储桶的公开访问地址：
   - 如果存储桶绑定了自定义域名，或开启了公开的 r2.dev 地址，请将其填入 "公开访问地址" 字段
   - 已上传文件的链接以此地址开头；没有公开访问地址时，Skiff 复制临时链接，超过设置中的有效期后失效

## 验证与保存

1. 点击 "Check" 按钮测试与存储桶的连接
2. 测试通过后，点击 "Save" 保存配置
`;

const awsGuide = `# Amazon S3 配置指南

1. 填写存储桶名称及其区域（S3 控制台中存储桶旁显示，例如 \`eu-west-2\`）。
   Skiff 的请求发往 \`https://[bucketName].s3.[region].amazonaws.com\`。
2. 在 IAM 控制台中为一个对该存储桶拥有 \`s3:ListBucket\`、\`s3:PutObject\`、\`s3:GetObject\`、
   \`s3:DeleteObject\` 和 \`s3:AbortMultipartUpload\` 权限的用户创建访问密钥，
   将其 "Access key" 和 "Secret access key" 填入对应字段。
3. （可选）在 "公开访问地址" 中填写 CloudFront 或自定义域名；没有时链接为临时链接。
4. 点击 "Check"，再点击 "Save"。区域填错时会明确提示。
`;

const otherGuide = `# S3 兼容服务配置指南

适用于 MinIO、Backblaze B2、Wasabi、阿里云 OSS、腾讯云 COS 等提供 S3 API 的服务。

1. "Endpoint URL"：服务的 S3 地址，例如 \`https://s3.eu-central-003.backblazeb2.com\`、
   \`https://s3.ap-northeast-1.wasabisys.com\`、\`https://oss-cn-hangzhou.aliyuncs.com\` 或 \`http://192.168.1.5:9000\`。
2. "区域"：服务签名所用的区域；留空即 \`us-east-1\`（MinIO 的默认值）。
3. "路径样式寻址"：MinIO 和多数自建服务需要开启（存储桶名放在路径中）；
   要求存储桶名放在主机名中的服务（阿里云 OSS、腾讯云 COS）请关闭。
4. 填写服务提供的 Access Key 和 Secret Key，可选填写公开访问地址，然后点击 "Check" 和 "Save"。
`;

export const zh: Texts = {
  addBucket: {
    invalidS3Api: 'S3 API 格式不正确，请参阅帮助',
    howToUse: '如何使用',
    use: guide,
    title: '添加 Cloudflare R2 存储桶',
    cancel: '取消',
    save: '保存',
    addNew: '添加新存储桶',
    labels: {
      s3Api: 'S3 API',
      bucketName: 'Bucket 名称',
      accountId: 'Account ID',
      accessKey: 'Access Key',
      secretKey: 'Secret Key',
      customDomain: '公开访问地址',
      nameTemplate: '命名模板',
      region: '区域',
      endpointUrl: 'Endpoint URL',
    },
    nameTemplateHint: '留空：使用设置中的命名模板',
    duplicate: '账户 {account} 的存储桶 {bucket} 已经添加过了',
    back: '返回表单',
    publicUrlHint: '自定义域名，或存储桶的 https://pub-….r2.dev 地址',
    invalidPublicUrl: '公开访问地址须为不含 "?" 和 "#" 的 http 或 https 地址，例如 https://cdn.example.com',
  },
  common: {
    upload: '上传',
    setting: '设置',
    transfer: '传输',
    browse: '浏览',
    collapse: '收起侧边栏',
    expand: '展开侧边栏',
    delete: '删除',
    reorder: '拖动以移动，或按空格键后用方向键移动',
    selectLanguage: '选择语言',
    noBucketWarning: '请先在设置中添加存储桶',
  },
  settings: {
    buckets: '存储桶',
    language: '语言',
    bucketDetails: {
      bucket: '存储桶',
      accountId: '账户 ID',
    },
    defaultBucket: '默认存储桶',
    setDefault: '设为默认',
    deleteQuestion: '从 Skiff 中移除存储桶 {bucket}（账户 {account}）吗？存储桶中的对象不受影响。',
    deleteYes: '移除',
    deleteNo: '保留',
    secretsLost: '已保存的 Secret Key 无法读取（主密钥已损坏或丢失），需要重新输入：请编辑下方标出的每个存储桶，输入 Secret Key，然后检查并保存。',
    secretMissing: '需要重新输入 Secret Key',
  },
  uploadTargetSelector: {
    title: '存储桶',
    placeholder: '选择存储桶',
  },
  textUploader: {
    textPlaceholder: '输入要上传的文本内容',
    filenamePlaceholder: '输入远程文件名',
    textSeparator: '文本内容',
    filenameSeparator: '远程文件名',
  },
  fileUploader: {
    preview: {
      previewFailed: '预览失败',
      filePreview: '文件预览',
      filename: '文件名：',
      remotePath: '远程路径：',
    },
    selectFile: '选择文件',
    selectFolder: '选择文件夹',
    selectClipboard: '选择剪贴板',
    selectNewText: '选择新建文本',
    bucketReadyTip: '您的存储桶已就绪，拖放文件到此，或：',
    uploadStatus: {
      nothing: '暂无内容',
      uploadComplete: '上传完成',
      uploadFailed: '上传失败：',
      cancelled: '已取消',
      waiting: '等待中...',
      copySuccess: '复制成功',
      copyFailed: '复制失败',
      speed: 'MB/s',
      total: '总数',
      page: '页码',
      previous: '上一页',
      next: '下一页',
    },
    upload: {
      globalPath: '全局路径',
      clear: '清空',
      upload: '上传',
      uploading: '上传中...',
      remotePath: '远程路径',
      remoteFilename: '远程文件名',
      uploadFailed: '上传失败，请重试',
    },
  },
  fileDrag: {
    dragHere: '拖动文件到此',
    releaseToConfirm: '松手即可确认',
  },
  tools: {
    getFileDetailsFailed: '获取文件详情失败',
    skipped: '未加入队列（{count} 个）：',
    skippedMore: '… 另有 {count} 个',
  },
  names: {
    title: '命名',
    template: '命名模板',
    placeholders: '占位符：{dir} {name} {ext} {year} {month} {day} {hour} {minute} {second} {millisecond} {timestamp} {uuid} {random:N} {md5} {sha256} {md5:N} {sha256:N}',
    example: '示例',
    invalid: '{placeholder} 不是下列占位符之一',
    hashFailed: '部分文件无法读取以生成名称，将使用原名称',
  },
  explain: {
    wrongKeys: 'Access Key 或 Secret Key 不正确。',
    noBucket: '该账户下没有这个名称的存储桶。',
    noPermission: '该密钥没有访问此存储桶的权限。',
    clock: '这台电脑的时钟不准，请校准后重试。',
    noConnection: '无法连接到服务：请检查网络、代理和账户 ID。',
    timeout: '服务没有及时应答。',
    unreadable: '服务的应答无法读取。',
    badAddress: '账户 ID 或存储桶名称无法组成地址，请检查。',
    wrongRegion: '存储桶所在区域与填写的不同，请检查区域。',
  },
  images: {
    title: '图片',
    note: '上传 JPEG、PNG 和 WebP 图片时应用；原文件保持不变。',
    stripMetadata: '移除元数据（位置、相机），不重新编码',
    scaleDown: '缩小到不超过',
    maxWidth: '最大宽度',
    maxHeight: '最大高度',
    pixels: '像素',
    convertWebp: '转换为 WebP',
    quality: '质量（1–100）',
    saved: '节省 {size}',
    failed: '{name} 无法为上传做准备：{error}',
    tooLarge: '{name}：{width} × {height} 像素，太大，无法为上传做准备。\n关闭“图片”选项即可按原样上传。',
  },
  transfers: {
    title: '传输',
    note: '大文件分块上传，多块同时发送。一次上传最多同时发出这么多请求，由其中的文件共用；设为 1 和 1 时一次只发一个请求。',
    connections: '每批连接数（1–32）',
    partsPerFile: '每个文件同时上传的分块数（1–16）',
    autoResume: '因网络中断的上传自动继续（最长 30 分钟）',
  },
  keyChecks: {
    empty: '键为空',
    tooLong: '键超过 1024 字节',
    duplicate: '另一行的键与此相同：后上传的会覆盖先上传的',
    leadingSlash: '键以 "/" 开头',
    doubleSlash: '键中含有 "//"',
    dotSegment: '键中含有 "." 或 ".." 目录，浏览器会从链接中去掉它',
    refused: '第 {rows} 行：键不能为空，也不能超过 1024 字节',
    duplicates: '第 {rows} 行的键与其他行相同，后上传的会覆盖先上传的。仍要上传吗？',
    more: '等另外 {count} 行',
    uploadAnyway: '仍要上传',
    cancel: '取消',
    ownPath: '此行使用自己的路径：全局路径对它不起作用',
  },
  links: {
    formats: { url: 'URL', markdown: 'Markdown', html: 'HTML', bbcode: 'BBCode', custom: '自定义' },
    copyAs: '复制为',
    copyLink: '复制链接',
    copyLinks: '复制本页链接',
    copiedOne: '已复制 1 个链接',
    copiedMany: '已复制 {count} 个链接',
    validFor: '有效期 {duration}',
    durations: { hour: '1 小时', day: '1 天', week: '7 天' },
    temporary: '临时链接',
    noLinks: '本页没有已上传的文件',
    settings: {
      title: '链接',
      format: '链接格式',
      template: '自定义格式',
      templateHint: '{url}、{key}、{name} 和 {ext} 会被替换',
      preview: '示例',
      autoCopy: '上传结束后复制链接',
      validity: '临时链接有效期',
    },
    bucketPublicUrl: '公开访问地址',
    bucketTemporary: '没有公开访问地址：链接为临时链接，有效期 {duration}',
  },
  transfer: {
    title: '传输',
    search: '按对象键搜索',
    actions: {
      cancel: '取消',
      cancelAll: '全部取消',
      open: '在浏览器中打开',
      openFailed: '无法打开链接',
      delete: '从存储桶删除',
      deleteQuestion: '从存储桶 {bucket} 删除 {key} 吗？其链接将失效，且无法撤销。',
      deleteYes: '删除',
      deleteNo: '保留',
      deleteFailed: '删除失败：',
      deleted: '已从存储桶删除',
      retry: '重试',
      retryFailed: '重试失败：',
      retryNoSource: '未保存其上传来源',
      notAfterRestart: '内容超过 1 MiB，重启后无法重试',
      remove: '从历史记录中移除',
      removeFailed: '移除失败：',
      clear: '清除已结束的历史记录',
      clearQuestion: '从历史记录中移除所有已结束的项目吗？存储桶中的对象不受影响。',
      clearYes: '清除',
      clearNo: '保留',
      clearFailed: '清除历史记录失败：',
    },
    tabs: {
      all: '全部',
      inProgress: '传输中',
      completed: '已完成',
      failed: '失败',
    },
    interrupted: {
      label: '已中断',
      resume: '继续',
      discard: '放弃',
      startOver: '重新上传',
      fileChanged: '文件在上传中断后已更改，只能从头重新上传。',
      bucketGone: '其存储桶已不再登记，只能放弃此次上传。',
      resumeFailed: '继续上传失败：',
      discardFailed: '放弃失败：',
      kept: '已停止，已上传的分块保留：',
      autoResuming: '服务恢复响应后，Skiff 会自动继续上传。',
      gone: '服务上已不存在此次上传，只能从头重新上传该文件。',
      toDiscard: '待放弃',
      toDiscardNote: '已取消，但未能通知服务：在放弃之前，其分块仍存储在服务上。',
    },
  },
  quick: {
    tray: {
      show: '显示 Skiff',
      uploadClipboard: '上传剪贴板',
      uploadFiles: '上传文件…',
      recent: '最近的链接',
      noRecent: '还没有链接',
      quit: '退出',
    },
    keptInTray: 'Skiff 仍在托盘中运行。要退出，请使用托盘菜单。',
    notify: {
      uploaded: '已上传 {count} 个',
      uploadedCopied: '已上传 {count} 个，链接已复制',
      failed: '{total} 个中有 {failed} 个失败',
    },
    emptyClipboard: '剪贴板上没有可上传的内容',
    dropped: '已将 {count} 个加入上传队列',
    openUpload: '打开上传',
    settings: {
      title: '托盘与快捷键',
      keepInTray: '关闭窗口时在托盘中继续运行',
      noTray: '这里没有系统托盘：关闭窗口即退出 Skiff',
      shortcut: '用全局快捷键上传剪贴板',
      keys: '快捷键',
      keysHint: '点击此框，然后按下按键',
      taken: '{keys} 已被其他程序占用，请换一组按键',
      unavailable: '此桌面环境不支持全局快捷键',
      invalid: '{keys} 不能用作全局快捷键：请用 Ctrl、Alt、Shift 或 Super 加一个字母、数字或功能键',
      notifications: '窗口隐藏或在后台时，上传结束后发出通知',
    },
  },
  providers: {
    label: '服务',
    names: { r2: 'Cloudflare R2', aws: 'Amazon S3', other: '其他 S3 兼容服务' },
    titles: { aws: '添加 Amazon S3 存储桶', other: '添加 S3 兼容存储桶' },
    guides: { aws: awsGuide, other: otherGuide },
    awsRegionHint: '存储桶所在区域，例如 eu-west-2',
    regionHint: '留空：us-east-1',
    invalidRegion: '区域由小写字母、数字和连字符组成，例如 eu-west-2',
    endpointHint: '服务的 S3 地址，例如 https://s3.eu-central-003.backblazeb2.com',
    invalidEndpoint: 'Endpoint 须为不含 "?" 和 "#" 的 http 或 https 地址',
    pathStyle: '路径样式寻址（存储桶名放在路径中，MinIO 需要）',
    duplicate: '该地址的存储桶 {bucket} 已经添加过了',
    endpoint: 'Endpoint',
    publicUrlHint: '存储桶前的自定义域名或 CDN 地址',
    deleteQuestion: '从 Skiff 中移除存储桶 {bucket}（{endpoint}）吗？其中的对象保留在存储桶中。',
  },
  proxy: {
    title: '代理',
    system: '系统代理',
    none: '不使用代理',
    manual: '手动设置',
    address: '代理地址',
    hint: 'http://主机:端口；IPv6 地址需放在方括号中，例如 http://[::1]:3128',
    invalid: '代理须为 http://主机:端口，例如 http://127.0.0.1:7890',
    save: '保存',
    saved: '代理已保存',
  },
  browse: {
    title: '浏览',
    bucket: '存储桶',
    top: '全部文件',
    path: '文件夹路径',
    filter: '在已加载的名称中筛选',
    name: '名称',
    size: '大小',
    modified: '修改时间',
    folder: '文件夹',
    loading: '加载中…',
    more: '加载更多',
    empty: '此文件夹为空',
    noMatch: '已加载的名称中没有包含“{filter}”的',
    listFailed: '无法列出存储桶：',
    retry: '重试',
    refresh: '刷新',
    selected: '已选 {count} 项',
    selectAll: '全选',
    select: '选择 {name}',
    copyLink: '复制链接',
    open: '打开',
    preview: '预览',
    download: '下载',
    rename: '重命名或移动',
    delete: '删除',
    newFolder: '新建文件夹',
    upload: '上传到此处',
    renameTitle: '新名称，或从存储桶顶层开始的路径以移动',
    newFolderTitle: '新文件夹的名称',
    invalidName: '名称不能为空，不能以“/”开头或结尾，也不能以“.”或“..”作为文件夹',
    ok: '确定',
    cancel: '取消',
    deleteOne: '从 {bucket} 删除“{key}”？此操作无法撤销。',
    deleteMany: '从 {bucket} 删除 {count} 个对象？此操作无法撤销。',
    deleteYes: '删除',
    deleted: '已删除 {count} 个对象',
    deleteFailed: '有 {count} 个对象未能删除，例如 {key}：{error}',
    renameFailed: '{key} 无法复制到新名称：{error}',
    folderFailed: '无法创建文件夹：',
    downloadStarted: '正在下载 {count} 个文件，请在“传输”中查看',
    downloadFailed: '无法开始下载：',
    uploading: '正在上传 {count} 个文件到 {folder}',
    previewFailed: '无法预览：',
    previewNone: '此类文件无法预览，或文件过大',
    openFailed: '无法生成链接',
    downloads: '下载',
    clearDownloads: '清除已结束的下载',
    downloadStates: { waiting: '等待中', running: '下载中', success: '已保存', cancelled: '已取消', error: '失败' },
  },
  about: {
    title: '关于 Skiff',
    version: '版本',
    license: '许可证',
    licenseNote: 'Skiff 是自由软件：你可以依照 GNU 通用公共许可证第 3 版或任何更新的版本阅读和分享它的源代码。',
    components: '第三方组件（{count} 个）',
    name: '名称',
    kind: '用于',
    kinds: { debian: 'Linux 软件包', vcpkg: 'Windows 版', npm: '页面' },
  },
};

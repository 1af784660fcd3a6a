-- List-script functions; names reach the natives as values, never as Lua text.
function DoAddFiles(pattern, exclude, recursive)
    file = ""
    while true do
        file = GetNextFile(pattern, file, recursive)
        if file == "" then return end
        _AddFiles(file, exclude, false)
    end
end

function CleanFiles(s)
    if string.sub(s, -1) == "*" then return string.sub(s, 1, -2) end
    return s
end

function Add(p) DoAddFiles(CleanFiles(p), false, false) end
function AddTree(p) DoAddFiles(CleanFiles(p), false, true) end
function Exclude(p) DoAddFiles(CleanFiles(p), true, false) end
function ExcludeTree(p) DoAddFiles(CleanFiles(p), true, true) end

function AsAtlas(t)
    return function()
        _StartAtlas(t.name or "")
        Load(t)
        _EndAtlas()
    end
end

function HandleMask(s)
    s = tostring(s)
    exclude = false
    if string.sub(s, 1, 1) == "-" then
        exclude = true
        s = string.sub(s, 2)
    end
    DoAddFiles(CleanFiles(s), exclude, true)
end

function Load(list)
    for _, entry in ipairs(list) do
        local kind = type(entry)
        if kind == "table" then
            Load(entry)
        elseif kind == "function" then
            entry()
        else
            HandleMask(entry)
        end
    end
end

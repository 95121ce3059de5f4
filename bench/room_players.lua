-- wrk script for bench/room_players.sh: PUT /api/room/<room>/player with a whole new list, the
-- rooms 1 to 50 taken in turn. A list reads "<room>:<n>,<n+1>,<n+2>", n counting per thread from a
-- start of its own, so a stored list shows whether it arrived whole. Answers other than the
-- success text are counted.
local threads = {}
local next_id = 0

function setup(thread)
  next_id = next_id + 1
  thread:set("id", next_id)
  table.insert(threads, thread)
end

function init()
  n = id * 1000000
  sent = 0
  failed = 0
  wrk.method = "PUT"
  wrk.headers["Content-Type"] = "application/json"
end

function request()
  local room = sent % 50 + 1
  sent = sent + 1
  n = n + 1
  local body = string.format('{"PlayerList": "%d:%d,%d,%d"}', room, n, n + 1, n + 2)
  return wrk.format(nil, "/api/room/" .. room .. "/player", nil, body)
end

function response(status, headers, body)
  if status ~= 200 or body ~= "Data player baru berhasil ditambahkan" then
    failed = failed + 1
  end
end

function done(summary, latency, requests)
  local failures = 0
  for _, thread in ipairs(threads) do failures = failures + thread:get("failed") end
  io.write(string.format("answers other than success: %d\n", failures))
end

-- The summit's sky when the last cloud is gathered: stars of the winds
-- rise from the stones and the pillar and scatter over the sky for a few
-- seconds once gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(300)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(fRange(Vec2(300, 560), Vec2(724, 640)))
pVelocity:Init(fRange(Vec2(-60, -260), Vec2(60, -140)))
pLife:Init(fRange(1400, 2600))
pScale:Init(fRange(0.4, 1.2))
pColor:Init(Color(0.85, 0.95, 1, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(0.85, 0.95, 1, 1), fFade(pAge, 0, 200, 1, 1400, 0)))
Anim(fExpire(fLess(pLife, pAge)))

local rate = NewParticleGenerator()
local over = NewTimeout(3)
function Update(seconds)
  if gActive == 1 and not over(seconds) then CreateParticles(rate(110, seconds * 1000)) end
end
